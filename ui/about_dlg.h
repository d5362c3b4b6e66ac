#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class CAboutDlg;
}

// "About Melodrift": version, a notice line and a link to the home page.
class CAboutDlg final : public QDialog {
    Q_OBJECT

public:
    explicit CAboutDlg(QWidget* parent = nullptr);
    ~CAboutDlg() override;

    Ui::CAboutDlg& Form() { return *m_ui; }

private:
    void OnLinkClicked(const QString& address);

    std::unique_ptr<Ui::CAboutDlg> m_ui;
};
