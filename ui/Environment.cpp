/*
 * Lets a value set on one object of the view tree reach everything inside it. A value set here
 * lands in m_own; refresh() settles each slot from m_own, the parent's m_effective or the default,
 * and stores it in m_effective, which the getters read. Changes travel down through
 * inheritedChanged as a bit mask, so children recompute just those slots. relink() picks the
 * parent at construction and again when the owner moves. An environment without a parent listens
 * to Theme instead.
 */
#include "ui/Environment.h"

#include "ui/SceneColors.h"
#include "ui/Theme.h"
#include "ui/model/PaneLayoutState.h"

#include <QMetaProperty>
#include <QQuickItem>
#include <QQuickWindow>
#include <QQmlContext>
#include <QtQml/qqml.h>

namespace {

// The object whose environment an object inherits: for an item its visual parent (a popup's
// content inherits from the popup, a window's root item from the window); for a popup the item
// it is shown from; for any other object its parent.
QObject *environmentParent(QObject *object)
{
    // An item owned by something that is neither item nor window, such as a popup's content,
    // inherits from that owner even if it also has a parent item, so this test has to come before
    // the parentItem() one.
    if (auto *item = qobject_cast<QQuickItem *>(object)) {
        QObject *owner = item->parent();
        if (owner && !qobject_cast<QQuickItem *>(owner) && !qobject_cast<QQuickWindow *>(owner))
            return owner;
        if (QQuickItem *parentItem = item->parentItem())
            return parentItem;
        // A window's content item has no parent item; the step up from it is the window itself.
        if (item->window() && item->window()->contentItem() == item)
            return item->window();
        return owner;
    }
    if (qobject_cast<QQuickWindow *>(object))
        return object->parent();
    const QMetaObject *meta = object->metaObject();
    // The "parent" property is read by name through the meta-object, so no popup class needs to be
    // known here. If it is missing, null or not an item, the QObject parent is used.
    const int index = meta->indexOfProperty("parent");
    if (index >= 0) {
        const QVariant value = meta->property(index).read(object);
        if (auto *visualParent = value.value<QQuickItem *>())
            return visualParent;
    }
    return object->parent();
}

} // namespace

Environment::Environment(QObject *owner) : QObject(owner), m_owner(owner)
{
    if (auto *item = qobject_cast<QQuickItem *>(owner)) {
        connect(item, &QQuickItem::parentChanged, this, &Environment::relink);
        // An item inherits from its parent item wherever it is shown: only one without a parent
        // item (a window's root) can come to inherit from elsewhere when it moves to a window.
        // A row of a list gets its window with every item in it, and its parent with the top one.
        connect(item, &QQuickItem::windowChanged, this, [this, item] {
            if (!item->parentItem())
                relink();
        });
    } else if (!qobject_cast<QQuickWindow *>(owner)) {
        const QMetaObject *meta = owner->metaObject();
        const int index = meta->indexOfProperty("parent");
        if (index >= 0 && meta->property(index).hasNotifySignal()) {
            // A signal known only as a QMetaMethod needs a QMetaMethod to connect to, and
            // indexOfSlot() finds relink() only while it is declared as a slot.
            const QMetaMethod relinkMethod = metaObject()->method(metaObject()->indexOfSlot("relink()"));
            if (relinkMethod.isValid())
                connect(owner, meta->property(index).notifySignal(), this, relinkMethod);
        }
    }
    // Fills m_effective and m_colors before anyone can read them through the getters.
    relink();
}

Environment::~Environment() = default;

Environment *Environment::qmlAttachedProperties(QObject *object)
{
    return new Environment(object);
}

Environment *Environment::of(QObject *object, bool create)
{
    if (!object)
        return nullptr;
    // With create set, a new environment's constructor calls relink(), which asks for the parent's
    // environment in turn, so the chain is built up to the top.
    return qobject_cast<Environment *>(qmlAttachedPropertiesObject<Environment>(object, create));
}

void Environment::relink()
{
    // Only objects of the view tree carry environments: items, windows and objects QML made.
    QObject *up = environmentParent(m_owner);
    const bool inTree = up && up != m_owner
        && (qobject_cast<QQuickItem *>(up) || qobject_cast<QQuickWindow *>(up) || qmlContext(up));
    Environment *parent = inTree ? of(up, true) : nullptr;
    // Theme connections must exist exactly when there is no parent. The second test catches a
    // state that breaks this though the parent compares equal: a new top environment has null on
    // both sides but no connections yet, and so does one whose parent was destroyed, as the
    // QPointer has turned null.
    if (parent != m_parent || m_themeConnections.empty() == !parent) {
        disconnect(m_parentConnection);
        m_parent = parent;
        if (parent)
            m_parentConnection = connect(parent, &Environment::inheritedChanged, this, &Environment::refresh);
        // The app's appearance reaches an environment through the one it inherits from; only one
        // at the top reads it (as its default) from the theme itself.
        for (const auto &connection : m_themeConnections)
            disconnect(connection);
        m_themeConnections.clear();
        if (!parent) {
            Theme *theme = Theme::instance();
            for (auto signal : {&Theme::darkChanged, &Theme::increasedContrastChanged, &Theme::reduceMotionChanged})
                m_themeConnections.push_back(connect(theme, signal, this, [this] { refresh(); }));
        }
    }
    // This covers all slots even if the parent stayed the same; slots whose value is equal emit
    // nothing.
    refresh();
}

QVariant Environment::defaultValue(Slot slot) const
{
    Theme *theme = Theme::instance();
    switch (slot) {
    case ThemeColorSlot:
        return QStringLiteral("neutral");
    case DarkSlot:
        return theme->dark();
    case ContrastSlot:
        return theme->increasedContrast();
    case ReduceMotionSlot:
        return theme->reduceMotion();
    case ChatTextScaleSlot:
    case SidebarScaleSlot:
    case MarkdownZoomSlot:
        return 1.0;
    case MarkdownBlockKeySlot:
        return QString();
    case MarkdownListDepthSlot:
        return 0;
    case CapsuleIconsOnlySlot:
        return false;
    case TranscriptSelectableSlot:
        return true;
    case PaneLayoutSlot:
        return QVariant::fromValue<PaneLayoutState *>(nullptr);
    case SlotCount:
        break;
    }
    return {};
}

QVariant Environment::inherited(Slot slot) const
{
    if (m_own[slot])
        return *m_own[slot];
    // The parent's m_effective already includes whatever was set further up, so one step is
    // enough.
    if (m_parent)
        return m_parent->m_effective[slot];
    return defaultValue(slot);
}

void Environment::set(Slot slot, const QVariant &value)
{
    if (m_own[slot] && *m_own[slot] == value)
        return;
    // A value equal to the inherited one is stored too: it holds the slot fixed when the value
    // above changes later.
    m_own[slot] = value;
    refresh(1u << slot);
}

void Environment::reset(Slot slot)
{
    if (!m_own[slot])
        return;
    // The own value has to go before refresh(), or inherited() would return it again.
    m_own[slot].reset();
    refresh(1u << slot);
}

void Environment::refresh(quint32 which)
{
    quint32 changed = 0;
    bool colorsAffected = false;
    for (int i = 0; i < SlotCount; ++i) {
        const auto slot = Slot(i);
        // DarkSlot is 1, for example, so a change to it alone arrives as which = 2 and the other
        // slots are skipped.
        if (!(which & (1u << i)))
            continue;
        QVariant value = inherited(slot);
        // An invalid m_effective means the slot was never computed. A slot with its own value
        // compares equal when the parent changes, so the change stops here and is not passed on to
        // the children.
        if (value == m_effective[i] && m_effective[i].isValid())
            continue;
        m_effective[i] = std::move(value);
        changed |= 1u << i;
        if (slot == ThemeColorSlot || slot == DarkSlot || slot == ContrastSlot)
            colorsAffected = true;
        // This signal goes out before m_colors is renewed; code that wants the new colours should
        // follow colorsChanged.
        emitChanged(slot);
    }
    // Three slots decide the colours, so they are looked up once after the loop: a refresh that
    // changes all three emits colorsChanged at most once.
    if (colorsAffected) {
        SceneColors *colors = Theme::instance()->colorsFor(themeColor(), dark(), increasedContrast());
        if (colors != m_colors) {
            m_colors = colors;
            Q_EMIT colorsChanged();
        }
    }
    // Children are told last, when the values and colours here are settled, since their own
    // refresh() reads m_effective directly.
    if (changed)
        Q_EMIT inheritedChanged(changed);
}

void Environment::emitChanged(Slot slot)
{
    switch (slot) {
    case ThemeColorSlot:
        Q_EMIT themeColorChanged();
        break;
    case DarkSlot:
        Q_EMIT darkChanged();
        break;
    case ContrastSlot:
        Q_EMIT increasedContrastChanged();
        break;
    case ReduceMotionSlot:
        Q_EMIT reduceMotionChanged();
        break;
    case ChatTextScaleSlot:
        Q_EMIT chatTextScaleChanged();
        break;
    case SidebarScaleSlot:
        Q_EMIT sidebarScaleChanged();
        break;
    case MarkdownZoomSlot:
        Q_EMIT markdownZoomChanged();
        break;
    case MarkdownBlockKeySlot:
        Q_EMIT markdownBlockKeyChanged();
        break;
    case MarkdownListDepthSlot:
        Q_EMIT markdownListDepthChanged();
        break;
    case CapsuleIconsOnlySlot:
        Q_EMIT capsuleIconsOnlyChanged();
        break;
    case TranscriptSelectableSlot:
        Q_EMIT transcriptSelectableChanged();
        break;
    case PaneLayoutSlot:
        Q_EMIT paneLayoutChanged();
        break;
    case SlotCount:
        break;
    }
}

QString Environment::themeColor() const
{
    return m_effective[ThemeColorSlot].toString();
}

bool Environment::dark() const
{
    return m_effective[DarkSlot].toBool();
}

bool Environment::increasedContrast() const
{
    return m_effective[ContrastSlot].toBool();
}

bool Environment::reduceMotion() const
{
    return m_effective[ReduceMotionSlot].toBool();
}

double Environment::chatTextScale() const
{
    return m_effective[ChatTextScaleSlot].toDouble();
}

double Environment::sidebarScale() const
{
    return m_effective[SidebarScaleSlot].toDouble();
}

double Environment::markdownZoom() const
{
    return m_effective[MarkdownZoomSlot].toDouble();
}

QString Environment::markdownBlockKey() const
{
    return m_effective[MarkdownBlockKeySlot].toString();
}

int Environment::markdownListDepth() const
{
    return m_effective[MarkdownListDepthSlot].toInt();
}

bool Environment::capsuleIconsOnly() const
{
    return m_effective[CapsuleIconsOnlySlot].toBool();
}

bool Environment::transcriptSelectable() const
{
    return m_effective[TranscriptSelectableSlot].toBool();
}

PaneLayoutState *Environment::paneLayout() const
{
    return m_effective[PaneLayoutSlot].value<PaneLayoutState *>();
}

// Kept out of the header, where PaneLayoutState is only forward-declared: storing the pointer in a
// QVariant needs the full type.
void Environment::setPaneLayout(PaneLayoutState *value)
{
    set(PaneLayoutSlot, QVariant::fromValue(value));
}

SceneColors *Environment::colors() const
{
    return m_colors;
}
