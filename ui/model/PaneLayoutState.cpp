/*
 * Keeps a window's preset together with the split to go back to after Pane Only. Every preset
 * change passes through setPreset, which emits presetChanged before notePreset updates the split.
 */
#include "ui/model/PaneLayoutState.h"

PaneLayoutState::PaneLayoutState(QObject *parent) : QObject(parent) {}

void PaneLayoutState::setPreset(const std::optional<PaneLayout> &preset)
{
    if (m_preset != preset) {
        m_preset = preset;
        Q_EMIT presetChanged();
    }
    notePreset();
}

void PaneLayoutState::notePreset()
{
    // m_split therefore never holds paneOnly, and an unchanged split sends no signal.
    if (m_preset == PaneLayout::paneOnly || m_split == m_preset)
        return;
    m_split = m_preset;
    Q_EMIT splitChanged();
}

void PaneLayoutState::returnToSplit()
{
    // An empty split restores the custom width.
    setPreset(m_split);
}

void PaneLayoutState::resetToHalf()
{
    setPreset(PaneLayout::half);
}

void PaneLayoutState::leavePaneOnly()
{
    if (m_preset != PaneLayout::paneOnly)
        return;
    // Must precede the change, so that listeners can start the spring first.
    Q_EMIT springStarted();
    returnToSplit();
}

void PaneLayoutState::restore(const QString &stored)
{
    setPreset(PaneLayouts::restoredPreset(stored));
}

void PaneLayoutState::apply(PaneLayout layout, const std::function<void(bool)> &setPaneShown)
{
    if (layout == PaneLayout::chatOnly) {
        setPaneShown(false);
        return;
    }
    // The preset is set first, so the pane appears in its new layout.
    setPreset(layout);
    setPaneShown(true);
}
