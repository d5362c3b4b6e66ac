#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class CConverterDlg;
}

// The "Converter" tab: choosing it opens the converter web page and sends the sheet back to the
// download tab that was active before, so it never stays selected.
class CConverterDlg final : public QWidget {
    Q_OBJECT

public:
    explicit CConverterDlg(QWidget* parent = nullptr);
    ~CConverterDlg() override;

    // Always refuses the activation (false); the return to the download tab is posted to sheet.
    bool OnSetActive(QObject* sheet);

private:
    std::unique_ptr<Ui::CConverterDlg> m_ui;
};
