// Drawing wrens: one frame of the built-in wren at 3 device pixels per sprite pixel (the chat
// header's size on a 2× display), in the light and the dark appearance (with its lightened
// edges); and the looks catalogue's verdict and merge for a catalogue of 200 new items.
//
// Prints the time of one frame and of one verdict with its merge, each the median of many runs.

#include "chat/looks/CurrentSprite.h"
#include "chat/looks/LooksFile.h"
#include "chat/looks/WrenRender.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

template <typename F>
double medianMicroseconds(int runs, F &&f)
{
    std::vector<double> times;
    times.reserve(size_t(runs));
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer timer;
        timer.start();
        f();
        times.push_back(double(timer.nsecsElapsed()) / 1000.0);
    }
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const PixelWren::Sprite &sprite = PixelWren::builtInSprite();
    const PixelWren::Body body{{214, 120, 60}, {140, 70, 30}};
    const ChatLook look{{QStringLiteral("hat"), QStringLiteral("top_hat")},
                        {QStringLiteral("scarf"), QStringLiteral("striped")},
                        {QStringLiteral("glasses"), QStringLiteral("round")}};
    volatile qsizetype sink = 0;
    for (const bool dark : {false, true}) {
        const double us = medianMicroseconds(
                              2000,
                              [&] {
                                  for (const auto state : {PixelWren::State::idle, PixelWren::State::working})
                                      sink = sink + PixelWren::drawFrame(sprite, body, look, state, 1, 3, dark)->rgba.size();
                              })
            / 2;
        std::printf("one %s frame, %lld×%lld at scale 3: %.1f µs\n", dark ? "dark" : "light", qlonglong(sprite.size * 3),
                    qlonglong(sprite.size * 3), us);
    }

    QByteArray catalogue = R"({"schema": 1, "version": 2, "accessories": {"hat": {)";
    for (int i = 0; i < 200; ++i)
        catalogue += (i ? ", " : "") + QByteArray("\"item") + QByteArray::number(i)
            + R"(": {"title": "Item", "x": 12, "y": 0, "rows": [".nnnnn.", ".nnnnn.", "nnnnnnn"]})";
    catalogue += "}}}";
    const double verdictUs = medianMicroseconds(200, [&] {
        const auto verdict = LooksFile::verdict(catalogue, QStringLiteral("sig"), PixelWren::builtInBytes(), std::nullopt, 1,
                                                [](const QByteArray &, const QString &) { return true; });
        const auto &accepted = std::get<LooksFile::Accepted>(verdict);
        sink = sink + LooksFile::merge(sprite, accepted.colors, accepted.accessories, accepted.order).accessories.size();
    });
    std::printf("verdict and merge of a %lld-byte catalogue of 200 items: %.0f µs\n", qlonglong(catalogue.size()), verdictUs);
    return sink < 0;
}
