/*
 * Turns two stored settings, the chat text size and the sidebar size, into the names, sizes and
 * factors that QML binds to. Nothing is cached: the getters here read Defaults afresh and derive
 * their result through TextSizeSteps or MacSidebarSizes. The setters just write the raw string,
 * and the change signals come from the constructor's connection to Defaults::changed, whoever
 * wrote the value.
 */
#include "ui/DisplaySizes.h"

#include "ui/model/MacSidebarSize.h"
#include "ui/model/TextSizeStep.h"

#include "core/Defaults.h"

#include <QCoreApplication>
#include <QJSEngine>

namespace {

// The desktop has no sidebar size setting of its own: its rows are medium.
constexpr SidebarRowSize systemRowSize = SidebarRowSize::medium;

// The stored choice and systemRowSize meet here alone, so the row name, the scaled flag and the
// scale agree with each other.
SidebarRowSize rowSize()
{
    return MacSidebarSizes::rowSize(MacSidebarSizes::stored(Defaults::shared()), systemRowSize);
}

} // namespace

DisplaySizes::DisplaySizes(QObject *parent) : QObject(parent)
{
    // Several properties derive from one key, so a single signal announces them all; other keys
    // are ignored.
    connect(&Defaults::shared(), &Defaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(TextSizeSteps::defaultsKey))
            Q_EMIT chatTextChanged();
        else if (key == QLatin1String(MacSidebarSizes::defaultsKey))
            Q_EMIT sidebarChanged();
    });
}

DisplaySizes *DisplaySizes::instance()
{
    static DisplaySizes *sizes = new DisplaySizes(QCoreApplication::instance());
    return sizes;
}

DisplaySizes *DisplaySizes::create(QQmlEngine *, QJSEngine *)
{
    DisplaySizes *sizes = instance();
    QJSEngine::setObjectOwnership(sizes, QJSEngine::CppOwnership);
    return sizes;
}

QString DisplaySizes::chatTextSize() const
{
    return TextSizeSteps::rawValue(TextSizeSteps::stored(Defaults::shared()));
}

void DisplaySizes::setChatTextSize(const QString &raw)
{
    Defaults::shared().setString(QString::fromLatin1(TextSizeSteps::defaultsKey), raw);
}

bool DisplaySizes::chatTextSized() const
{
    return TextSizeSteps::chatTextSizing(TextSizeSteps::stored(Defaults::shared()), defaultSystemFontSize).has_value();
}

int DisplaySizes::chatFontSize() const
{
    const auto sizing = TextSizeSteps::chatTextSizing(TextSizeSteps::stored(Defaults::shared()), defaultSystemFontSize);
    // Without a sizing the system size applies, 13 points, made an int because the property counts
    // whole points.
    return sizing ? sizing->pointSize : int(defaultSystemFontSize);
}

double DisplaySizes::chatTextFactor() const
{
    return TextSizeSteps::factor(TextSizeSteps::stored(Defaults::shared()));
}

QString DisplaySizes::sidebarSize() const
{
    return MacSidebarSizes::rawValue(MacSidebarSizes::stored(Defaults::shared()));
}

void DisplaySizes::setSidebarSize(const QString &raw)
{
    Defaults::shared().setString(QString::fromLatin1(MacSidebarSizes::defaultsKey), raw);
}

QString DisplaySizes::sidebarRowSize() const
{
    // There is no default label, so a compiler can point out a size added to the enum; the return
    // below serves a value outside it.
    switch (rowSize()) {
    case SidebarRowSize::small:
        return QStringLiteral("small");
    case SidebarRowSize::medium:
        return QStringLiteral("medium");
    case SidebarRowSize::large:
        return QStringLiteral("large");
    }
    return QStringLiteral("medium");
}

bool DisplaySizes::sidebarScaled() const
{
    return MacSidebarSizes::macSidebarScale(rowSize()).has_value();
}

double DisplaySizes::sidebarScale() const
{
    // 1.0 leaves sizes as they are when the row size sets no scale; sidebarScaled() tells that
    // case from a real scale.
    return MacSidebarSizes::macSidebarScale(rowSize()).value_or(1.0);
}
