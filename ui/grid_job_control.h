#pragma once

#include "presenters/job_control.h"

class CDownloaderPage;

// The grid's actions carried out by the Main page and its queue, which hold the jobs until the
// job session does.
class GridJobControl final : public JobControl {
public:
    explicit GridJobControl(CDownloaderPage& page) : m_page(page) {}

    bool Stop(JobId job) override;
    bool CancelWaiting(JobId job) override;
    void DownloadAgain(const std::string& url, int kind, int quality) override;
    void AddLinks(const std::string& text) override;

private:
    CDownloaderPage& m_page;
};
