/*
 * Carries job-thread requests to the downloader page on the window thread through one shared
 * WindowThreadLink, which the prompter also uses. Posts become JobEvent objects; the row, outcome
 * and quality calls each run a lambda against the page there.
 */
#include "jobs/page_link.h"

#include "jobs/download_job.h"
#include "jobs/downloader_page.h"
#include "jobs/job_event.h"

namespace {

CDownloaderPage* Page(QObject* target) { return static_cast<CDownloaderPage*>(target); }

}  // namespace

PageLink::PageLink(CDownloaderPage* page)
    : m_link(std::make_shared<WindowThreadLink>(page)), m_prompts(m_link, GuiPrompter::JobBoxes()) {}

void PageLink::Post(unsigned message, std::uintptr_t wParam, std::intptr_t lParam) {
    m_link->PostEvent(new JobEvent(message, wParam, lParam));
}

void PageLink::AddJobRow(std::string text, int slot) {
    // The text is moved into the lambda because the page reads it later, on the window thread.
    m_link->Call<bool>([text = std::move(text), slot](QObject* target, auto promise) {
        Page(target)->OnJobRowWanted(QString::fromStdString(text), slot);
        // The true value only tells the waiting job thread that the call has run.
        promise->set_value(true);
    });
}

void PageLink::ReportOutcome(const DownloadJobOutcome& outcome) {
    m_link->Call<bool>([outcome](QObject* target, auto promise) {
        emit Page(target)->jobConcluded(outcome);
        promise->set_value(true);
    });
}

void PageLink::SetQualitySelection(int index) {
    m_link->Call<bool>([index](QObject* target, auto promise) {
        Page(target)->SetQualitySelection(index);
        promise->set_value(true);
    });
}
