#pragma once

// The pane layout of one window: its preset and the last preset that was not Pane Only.

#include "ui/model/PaneLayout.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class PaneLayoutState : public QObject {
    Q_OBJECT
    // The stored text of the preset ("custom", "half", "paneOnly", "chatOnly"), for views.
    Q_PROPERTY(QString presetText READ presetText WRITE setPresetText NOTIFY presetChanged)
    Q_PROPERTY(QString splitText READ splitText NOTIFY splitChanged)

public:
    explicit PaneLayoutState(QObject *parent = nullptr);

    // None means custom: the pane has the dragged width.
    std::optional<PaneLayout> preset() const { return m_preset; }
    std::optional<PaneLayout> split() const { return m_split; }
    // Stores the preset, telling observers only when it changed, then always notes it.
    void setPreset(const std::optional<PaneLayout> &preset);

    QString presetText() const { return PaneLayouts::storedText(m_preset); }
    void setPresetText(const QString &text) { setPreset(PaneLayouts::fromRaw(text)); }
    QString splitText() const { return PaneLayouts::storedText(m_split); }

    // split = preset, unless the preset is Pane Only.
    void notePreset();
    Q_INVOKABLE void returnToSplit();
    Q_INVOKABLE void resetToHalf();
    // Returns to the split when in Pane Only (inside the spring animation); else nothing.
    Q_INVOKABLE void leavePaneOnly();
    // Sets the preset from a window's stored text.
    Q_INVOKABLE void restore(const QString &stored);
    // Chat Only hides the chat's pane and keeps the preset; half or Pane Only sets the preset
    // first, then shows the pane. `setPaneShown` changes the chat's pane record. Callers animate.
    void apply(PaneLayout layout, const std::function<void(bool shown)> &setPaneShown);

Q_SIGNALS:
    void presetChanged();
    void splitChanged();
    // The change that follows is to run inside the layout spring.
    void springStarted();

private:
    std::optional<PaneLayout> m_preset;
    std::optional<PaneLayout> m_split;
};
