/*
 * Exposes a chat's "thought_level" option to the views and sends their picks back. Getters build a
 * fresh EffortPicker from the session's current info instead of caching one, and infoChanged is
 * forwarded as changed so that the views read again. Picks by dot or by row are first turned into
 * a choice value and then go through choose(), which starts the task that sets the option.
 */
#include "chat/controls/EffortControlModel.h"

#include "chat/controls/EffortDots.h"
#include "chat/session/SessionModel.h"
#include "core/TaskHandle.h"

namespace {

QVariantMap colorsOf(const EffortTone &tone)
{
    // Neutral has no colour in either appearance, so it gives an empty map.
    const auto light = tone.color(false);
    const auto dark = tone.color(true);
    if (!light || !dark)
        return {};
    return QVariantMap{{"light", light->hex()}, {"dark", dark->hex()}};
}

} // namespace

EffortControlModel::EffortControlModel(SessionModel *model, QObject *parent) : QObject(parent), m_model(model)
{
    if (model)
        connect(model, &SessionModel::infoChanged, this, &EffortControlModel::changed);
}

EffortControlModel::~EffortControlModel() = default;

std::optional<EffortPicker> EffortControlModel::picker() const
{
    // m_model turns null when the session is destroyed; the getters then fall back to empty
    // values, 0, -1 or "neutral".
    if (!m_model)
        return std::nullopt;
    auto option = m_model->info().option(QStringLiteral("thought_level"));
    // An option without choices counts as no control at all, so code holding a picker can rely on
    // at least one choice.
    if (!option || !option->options || option->options->isEmpty())
        return std::nullopt;
    return EffortPicker(*option);
}

bool EffortControlModel::present() const
{
    return picker().has_value();
}

QString EffortControlModel::name() const
{
    const auto p = picker();
    return p ? p->labelName() : QString();
}

QString EffortControlModel::heading() const
{
    const auto p = picker();
    return p ? p->option().name : QString();
}

QString EffortControlModel::tone() const
{
    const auto p = picker();
    return p ? p->labelTone().kindName() : QStringLiteral("neutral");
}

QVariantMap EffortControlModel::toneColor() const
{
    const auto p = picker();
    return p ? colorsOf(p->labelTone()) : QVariantMap();
}

QString EffortControlModel::tooltip() const
{
    const auto p = picker();
    return p ? p->tooltip() : QString();
}

int EffortControlModel::dotCount() const
{
    const auto p = picker();
    return p ? p->dotCount() : 0;
}

int EffortControlModel::selectedDot() const
{
    const auto p = picker();
    return p ? p->selectedDot().value_or(-1) : -1;
}

QString EffortControlModel::dotsValue() const
{
    const auto p = picker();
    if (!p)
        return QString();
    return EffortDots{p->dotCount(), p->selectedDot()}.accessibilityValue();
}

QVariantList EffortControlModel::rows() const
{
    QVariantList out;
    const auto p = picker();
    if (!p)
        return out;
    for (const auto &row : p->rows()) {
        QVariantMap map{{"title", row.title},
                        {"detail", row.detail.value_or(QString())},
                        {"selected", row.selected},
                        {"tone", row.tone.kindName()}};
        // Merges the colours into the row; a neutral row gains nothing, so its light and dark keys
        // are missing, not empty.
        map.insert(colorsOf(row.tone));
        out.append(map);
    }
    return out;
}

QVariantList EffortControlModel::palette() const
{
    QVariantList out;
    for (const auto &colour : effortPalette())
        out.append(QVariantMap{{"light", colour.light.hex()}, {"dark", colour.dark.hex()}});
    return out;
}

QVariantList EffortControlModel::dots(double width, double height, int shown, bool dark, double red, double green,
                                      double blue) const
{
    QVariantList out;
    const auto p = picker();
    if (!p)
        return out;
    const EffortDots dots{p->dotCount(), p->selectedDot()};
    const SRGB grey{red, green, blue};
    // A negative level from the view stands for none, and no column is lit then.
    for (const auto &dot : dots.dots(width, height, shown >= 0 ? std::optional<int>(shown) : std::nullopt, dark, grey))
        out.append(
            QVariantMap{{"x", dot.x}, {"y", dot.y}, {"d", dot.diameter}, {"color", dot.color.hex()}, {"opacity", dot.opacity}});
    return out;
}

int EffortControlModel::indexAt(double x, double width) const
{
    return EffortDots{dotCount(), std::nullopt}.index(x, width);
}

int EffortControlModel::stepUp() const
{
    const int selected = selectedDot();
    // Without dots the count is 0 and this gives min(0, -1) = -1, which chooseDot() ignores.
    return EffortDots{dotCount(), selected >= 0 ? std::optional<int>(selected) : std::nullopt}.stepUp();
}

int EffortControlModel::stepDown() const
{
    const int selected = selectedDot();
    return EffortDots{dotCount(), selected >= 0 ? std::optional<int>(selected) : std::nullopt}.stepDown();
}

void EffortControlModel::choose(const QString &value)
{
    const auto p = picker();
    if (!p || !m_model || !p->sends(value))
        return;
    // The task may still run after choose() has returned, so it gets its own copy of the option,
    // and it holds the session weakly and checks it again before sending.
    QPointer<SessionModel> model = m_model;
    const ConfigOption option = p->option();
    startTask("effort choice", [model, option, value](TaskHandle) -> QCoro::Task<void> {
        if (model)
            co_await model->setConfig(option, value);
    });
}

void EffortControlModel::chooseDot(int position)
{
    const auto p = picker();
    if (const auto value = p ? p->dotValue(position) : std::nullopt)
        choose(*value);
}

void EffortControlModel::chooseRow(int index)
{
    const auto p = picker();
    if (!p)
        return;
    // Row indexes count "default" and "auto" too, so they differ from dot positions: with default,
    // low, high, row 1 is low but dot 1 is high.
    const auto all = p->rows();
    if (index >= 0 && index < all.size())
        choose(all.at(index).value);
}
