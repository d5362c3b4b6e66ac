#pragma once

#include <QDialog>
#include <memory>

namespace Ui {
class AddLinksDialog;
}

// "Add links": a box for many video links at once, one a line. It opens with the links the
// clipboard holds, so that copying a list and clicking the button is enough.
class AddLinksDialog final : public QDialog {
    Q_OBJECT

public:
    explicit AddLinksDialog(QWidget* parent = nullptr);
    ~AddLinksDialog() override;

    QString Links() const;
    Ui::AddLinksDialog& Form() { return *m_ui; }

private:
    void OnTextChanged();

    std::unique_ptr<Ui::AddLinksDialog> m_ui;
};
