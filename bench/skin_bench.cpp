// The cost of one step of the theme dialog's sliders: recolouring the whole skin (every picture
// and the colour table) after a change of the pair, and one full repaint of a window of the main
// window's size drawn with the skin.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QWidget>
#include <memory>

#include "tools/skingen/sample_window.h"
#include "ui/skin_manager.h"
#include "ui/skin_setup.h"

namespace {

void RecolourWholeSkin(benchmark::State& state) {
    SkinManager skin;
    int step = 0;
    for (auto _ : state) {
        // Alternate pairs, so that no step is skipped as a repeat.
        const bool changed = skin.SetHueSaturation(32.0 + (step++ % 2), -0.12);
        benchmark::DoNotOptimize(changed);
    }
    std::size_t pixels = 0;
    for (std::size_t i = 0; i < skin.ImageCount(); ++i)
        pixels += static_cast<std::size_t>(skin.Image(i).width()) * skin.Image(i).height();
    state.counters["pixels"] = static_cast<double>(pixels);
}
BENCHMARK(RecolourWholeSkin)->Unit(benchmark::kMillisecond);

void RepaintMainWindowSize(benchmark::State& state) {
    ApplySkinAtStartup();
    const std::unique_ptr<QWidget> window(MakeSkinSampleWindow(static_cast<int>(state.range(0))));
    window->show();
    QImage target(window->size(), QImage::Format_ARGB32_Premultiplied);
    for (auto _ : state) {
        window->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
    state.SetLabel(state.range(0) == 0 ? "Main page" : "download grid");
}
BENCHMARK(RepaintMainWindowSize)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What one slider notification costs in all: new pair, new palette, window redrawn.
void SliderStep(benchmark::State& state) {
    ApplySkinAtStartup();
    const std::unique_ptr<QWidget> window(MakeSkinSampleWindow(0));
    window->show();
    QImage target(window->size(), QImage::Format_ARGB32_Premultiplied);
    int step = 0;
    for (auto _ : state) {
        SetSkinColours(32.0 + (step++ % 2), -0.12);
        QCoreApplication::processEvents();
        window->render(&target);
        benchmark::DoNotOptimize(target.constBits());
    }
}
BENCHMARK(SliderStep)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
