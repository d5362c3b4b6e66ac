/*
 * Carries out the grid's row actions through the Main page and its waiting queue.
 */
#include "ui/grid_job_control.h"

#include "jobs/download_job.h"
#include "jobs/downloader_page.h"

bool GridJobControl::Stop(JobId job) { return StopJob(job); }

bool GridJobControl::CancelWaiting(JobId job) { return m_page.Queue().Remove(job); }

void GridJobControl::DownloadAgain(const std::string& url, int kind, int quality) {
    // StartJob takes the quality before the kind.
    m_page.StartJob(QString::fromStdString(url), quality, kind);
}

void GridJobControl::AddLinks(const std::string& text) { m_page.TakeLinks(QString::fromStdString(text), false); }
