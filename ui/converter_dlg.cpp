/*
 * The converter tab page: its constructor only loads the form. On activation it opens the
 * converter address and posts a switch back to the tab index held in g_nLastDownloadPage.
 */
#include "ui/converter_dlg.h"

#include <QMetaObject>
#include <QTabWidget>

#include "app/web_addresses.h"
#include "ui/sheet_state.h"
#include "ui/shell_open.h"
#include "ui_converter_dlg.h"

CConverterDlg::CConverterDlg(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::CConverterDlg>()) {
    m_ui->setupUi(this);
}

CConverterDlg::~CConverterDlg() = default;

bool CConverterDlg::OnSetActive(QObject* sheet) {
    ShellOpen(ShellVerb::Open, QString::fromStdString(GetWebAddress(WebAddress::ConverterPage)));
    // Posted, not called: the sheet finishes this tab change before it goes back.
    const int back = g_nLastDownloadPage;
    if (auto* tabs = qobject_cast<QTabWidget*>(sheet))
        QMetaObject::invokeMethod(
            tabs, [tabs, back] { tabs->setCurrentIndex(back); }, Qt::QueuedConnection);
    return false;
}
