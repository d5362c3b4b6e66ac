/*
 * Builds the about dialog from its form and fills the home-page link with the web address from
 * GetWebAddress. It then lets StretchForm resize the dialog and freezes that size. A click on the
 * link passes its address to ShellOpen.
 */
#include "ui/about_dlg.h"

#include <QPushButton>

#include "app/web_addresses.h"
#include "ui/form_fit.h"
#include "ui/link_label.h"
#include "ui/shell_open.h"
#include "ui_about_dlg.h"

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent), m_ui(std::make_unique<Ui::CAboutDlg>()) {
    m_ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint);
    const QString home = QString::fromStdString(GetWebAddress(WebAddress::HomePage));
    ShowLink(m_ui->linkHome, home, home);
    // The size is frozen only after StretchForm has run, so the fixed size is whatever that call
    // left, not the size the form was designed at.
    StretchForm(this, StretchNeeded(this));
    setFixedSize(size());
    m_ui->linkHome->setTextInteractionFlags(Qt::LinksAccessibleByMouse |
                                            Qt::LinksAccessibleByKeyboard);
    // linkActivated hands over the link's address, which ShowLink set to the home page just above.
    connect(m_ui->linkHome, &QLabel::linkActivated, this, &CAboutDlg::OnLinkClicked);
    connect(m_ui->btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

CAboutDlg::~CAboutDlg() = default;

void CAboutDlg::OnLinkClicked(const QString& address) {
    ShellOpen(ShellVerb::Open, address);
}
