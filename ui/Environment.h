#pragma once

// Environment values: a container sets one for everything inside it, and every item reads the
// value of its nearest container that set it, or the default. In QML: `Env.themeColor: "fern"`
// on a container, `color: Env.colors.card` inside it.

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <vector>

class PaneLayoutState;
class SceneColors;
Q_MOC_INCLUDE("ui/SceneColors.h")
Q_MOC_INCLUDE("ui/model/PaneLayoutState.h")

class Environment : public QObject {
    Q_OBJECT
    QML_NAMED_ELEMENT(Env)
    QML_UNCREATABLE("Env is an attached property")
    QML_ATTACHED(Environment)

    // The colour theme (raw value); neutral outside a themed scene root.
    Q_PROPERTY(QString themeColor READ themeColor WRITE setThemeColor RESET resetThemeColor NOTIFY themeColorChanged)
    // The colour scheme is dark; the app's appearance by default.
    Q_PROPERTY(bool dark READ dark WRITE setDark RESET resetDark NOTIFY darkChanged)
    Q_PROPERTY(bool increasedContrast READ increasedContrast WRITE setIncreasedContrast RESET resetIncreasedContrast NOTIFY
                   increasedContrastChanged)
    Q_PROPERTY(bool reduceMotion READ reduceMotion WRITE setReduceMotion RESET resetReduceMotion NOTIFY reduceMotionChanged)
    // Scale factors of the chat text, the sidebar rows and the Markdown text; 1 by default.
    Q_PROPERTY(
        double chatTextScale READ chatTextScale WRITE setChatTextScale RESET resetChatTextScale NOTIFY chatTextScaleChanged)
    Q_PROPERTY(double sidebarScale READ sidebarScale WRITE setSidebarScale RESET resetSidebarScale NOTIFY sidebarScaleChanged)
    Q_PROPERTY(double markdownZoom READ markdownZoom WRITE setMarkdownZoom RESET resetMarkdownZoom NOTIFY markdownZoomChanged)
    // The find key of the Markdown block drawn inside ("" by default), and how many lists enclose
    // it (0 by default).
    Q_PROPERTY(QString markdownBlockKey READ markdownBlockKey WRITE setMarkdownBlockKey RESET resetMarkdownBlockKey NOTIFY
                   markdownBlockKeyChanged)
    Q_PROPERTY(int markdownListDepth READ markdownListDepth WRITE setMarkdownListDepth RESET resetMarkdownListDepth NOTIFY
                   markdownListDepthChanged)
    // Capsule labels inside show their icons alone; false by default (a code block's header sets
    // it when its buttons would not fit with their titles).
    Q_PROPERTY(bool capsuleIconsOnly READ capsuleIconsOnly WRITE setCapsuleIconsOnly RESET resetCapsuleIconsOnly NOTIFY
                   capsuleIconsOnlyChanged)
    // Transcript text inside can be selected with the mouse; true by default (the chat's settled
    // rows allow it only while they are in sight).
    Q_PROPERTY(bool transcriptSelectable READ transcriptSelectable WRITE setTranscriptSelectable RESET resetTranscriptSelectable
                   NOTIFY transcriptSelectableChanged)
    // The pane layout of the window a chat is shown in; none by default.
    Q_PROPERTY(PaneLayoutState *paneLayout READ paneLayout WRITE setPaneLayout RESET resetPaneLayout NOTIFY paneLayoutChanged)
    // The colours of the theme, scheme and contrast in effect here.
    Q_PROPERTY(SceneColors *colors READ colors NOTIFY colorsChanged)

public:
    explicit Environment(QObject *owner);
    ~Environment() override;

    static Environment *qmlAttachedProperties(QObject *object);
    // The environment of an object; created (with those of its ancestors) when asked.
    static Environment *of(QObject *object, bool create = true);

    QString themeColor() const;
    void setThemeColor(const QString &value) { set(ThemeColorSlot, value); }
    void resetThemeColor() { reset(ThemeColorSlot); }
    bool dark() const;
    void setDark(bool value) { set(DarkSlot, value); }
    void resetDark() { reset(DarkSlot); }
    bool increasedContrast() const;
    void setIncreasedContrast(bool value) { set(ContrastSlot, value); }
    void resetIncreasedContrast() { reset(ContrastSlot); }
    bool reduceMotion() const;
    void setReduceMotion(bool value) { set(ReduceMotionSlot, value); }
    void resetReduceMotion() { reset(ReduceMotionSlot); }
    double chatTextScale() const;
    void setChatTextScale(double value) { set(ChatTextScaleSlot, value); }
    void resetChatTextScale() { reset(ChatTextScaleSlot); }
    double sidebarScale() const;
    void setSidebarScale(double value) { set(SidebarScaleSlot, value); }
    void resetSidebarScale() { reset(SidebarScaleSlot); }
    double markdownZoom() const;
    void setMarkdownZoom(double value) { set(MarkdownZoomSlot, value); }
    void resetMarkdownZoom() { reset(MarkdownZoomSlot); }
    QString markdownBlockKey() const;
    void setMarkdownBlockKey(const QString &value) { set(MarkdownBlockKeySlot, value); }
    void resetMarkdownBlockKey() { reset(MarkdownBlockKeySlot); }
    int markdownListDepth() const;
    void setMarkdownListDepth(int value) { set(MarkdownListDepthSlot, value); }
    void resetMarkdownListDepth() { reset(MarkdownListDepthSlot); }
    bool capsuleIconsOnly() const;
    void setCapsuleIconsOnly(bool value) { set(CapsuleIconsOnlySlot, value); }
    void resetCapsuleIconsOnly() { reset(CapsuleIconsOnlySlot); }
    bool transcriptSelectable() const;
    void setTranscriptSelectable(bool value) { set(TranscriptSelectableSlot, value); }
    void resetTranscriptSelectable() { reset(TranscriptSelectableSlot); }
    PaneLayoutState *paneLayout() const;
    void setPaneLayout(PaneLayoutState *value);
    void resetPaneLayout() { reset(PaneLayoutSlot); }
    SceneColors *colors() const;

    // The environment this one inherits from; none at the top.
    Environment *parentEnvironment() const { return m_parent; }

Q_SIGNALS:
    void themeColorChanged();
    void darkChanged();
    void increasedContrastChanged();
    void reduceMotionChanged();
    void chatTextScaleChanged();
    void sidebarScaleChanged();
    void markdownZoomChanged();
    void markdownBlockKeyChanged();
    void markdownListDepthChanged();
    void capsuleIconsOnlyChanged();
    void transcriptSelectableChanged();
    void paneLayoutChanged();
    void colorsChanged();
    // Some values seen by the children changed: a bit for each (by its slot).
    void inheritedChanged(quint32 changed);

private Q_SLOTS:
    // Finds the environment to inherit from again (the owner moved), then refreshes.
    void relink();

private:
    enum Slot {
        ThemeColorSlot,
        DarkSlot,
        ContrastSlot,
        ReduceMotionSlot,
        ChatTextScaleSlot,
        SidebarScaleSlot,
        MarkdownZoomSlot,
        MarkdownBlockKeySlot,
        MarkdownListDepthSlot,
        CapsuleIconsOnlySlot,
        TranscriptSelectableSlot,
        PaneLayoutSlot,
        SlotCount
    };
    static constexpr quint32 allSlots = (1u << SlotCount) - 1;

    void set(Slot slot, const QVariant &value);
    void reset(Slot slot);
    QVariant defaultValue(Slot slot) const;
    QVariant inherited(Slot slot) const;
    // Recomputes the values in effect (those of the slots in `which`, a bit for each) and tells
    // whoever reads a changed one. A change inherited from above is looked at only in the slots
    // it changed: a row's items all hold environments, and a value set on the row (whether its
    // text can be selected, as it comes into sight) reaches every one of them.
    void refresh(quint32 which = allSlots);
    void emitChanged(Slot slot);

    QObject *m_owner;
    QPointer<Environment> m_parent;
    QMetaObject::Connection m_parentConnection;
    std::vector<QMetaObject::Connection> m_themeConnections;
    std::array<std::optional<QVariant>, SlotCount> m_own;
    std::array<QVariant, SlotCount> m_effective;
    SceneColors *m_colors = nullptr;
};
