#pragma once

#include <QWidget>

#include <memory>

class CDownloaderPage;
class QTableWidget;
namespace Ui {
class MultipleDownPage;
}

// The "Multiple Downloading" tab: one row per job with its title, latest status text and
// percentage. Several rows may carry one slot; the one added last stands for the slot's job.
class MultipleDownPage final : public QWidget {
    Q_OBJECT

public:
    static constexpr int kColumnVideo = 0;
    static constexpr int kColumnSpeed = 1;
    static constexpr int kColumnProgress = 2;

    explicit MultipleDownPage(QWidget* parent = nullptr);
    ~MultipleDownPage() override;

    void SetMainPage(CDownloaderPage* page) { m_pageMain = page; }

    // Sheet activation: makes the grid on the first call, then records the tab.
    void OnSetActive();
    bool IsInitialised() const { return m_bInitialised; }

    void AddJobRow(const QString& text, int slot);
    void UpdateJobRow(const QString& text, int percentage, int slot);
    void OnStopRow();
    void OnDeleteRow();
    void OnOpenFolder();

    // The page width at which the grid shows every column's usual text beside a title of
    // useful length, with room for a vertical scroll bar and none needed across.
    int GridWidthNeeded() const;

    QTableWidget* Grid() const { return m_grid; }
    Ui::MultipleDownPage& Form() { return *m_ui; }

    // The slot a row stands for, and the row that now stands for a slot (-1: none).
    int RowSlot(int row) const;
    int RowOfSlot(int slot) const;

protected:
    // The grid keeps filling the page below the buttons when the window is resized.
    void resizeEvent(QResizeEvent* event) override;

private:
    void OnInitDialog();
    // The selected row if it still stands for its slot's job, else -1.
    int SelectedLiveRow() const;

    std::unique_ptr<Ui::MultipleDownPage> m_ui;
    QTableWidget* m_grid = nullptr;
    CDownloaderPage* m_pageMain = nullptr;
    bool m_bInitialised = false;
};
