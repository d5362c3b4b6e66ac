/*
 * Ties the stored settings to the skin: start-up installs SkinStyle unless it is already the
 * style, replaces the manager, applies the stored pair and installs the palette; later changes
 * reinstall the palette only when the manager reports an actual recolour.
 */
#include "ui/skin_setup.h"

#include <QApplication>
#include <QWidget>

#include "app/settings.h"
#include "ui/skin_manager.h"
#include "ui/skin_style.h"

namespace {

void InstallPalette() {
    QApplication::setPalette(SkinPalette(QApplication::style()->standardPalette()));
}

}  // namespace

void ApplySkinAtStartup() {
    if (!qobject_cast<SkinStyle*>(QApplication::style())) QApplication::setStyle(new SkinStyle);
    SkinManager::ResetCurrent();
    SkinManager::Current().SetHueSaturation(static_cast<double>(g_settings.HUE.load()),
                                            SaturationOffsetFromSatu(g_settings.Satu.load()));
    InstallPalette();
}

void SetSkinColours(double hueShift, double saturationOffset) {
    if (SkinManager::Current().SetHueSaturation(hueShift, saturationOffset)) InstallPalette();
}

void RepaintSkinnedWindows(QWidget* first) {
    // repaint() paints at once rather than queueing an update, so first shows the new tint before
    // the other windows.
    if (first) first->repaint();
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != first && window->isVisible()) window->repaint();
    }
}
