#include "terminal/views/TerminalView.h"

#include "terminal/TerminalLinks.h"
#include "terminal/TerminalModel.h"
#include "terminal/views/TerminalCoordinator.h"
#include "terminal/views/TerminalKeyInput.h"

#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QQuickWindow>
#include <QRunnable>
#include <QSGImageNode>
#include <QSGRectangleNode>
#include <QSGTexture>
#include <QSGTransformNode>
#include <QStyleHints>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {
// The grid a view starts with before it has any room.
constexpr int startCols = 80;
constexpr int startRows = 24;
constexpr int wheelLines = 3;

// The node tree under the item's root: background, rows, selection, cursor.
enum Child { backgroundChild, rowsChild, selectionChild, cursorChild };

QSGNode *childNode(QSGNode *root, int index)
{
    return root->childAtIndex(index);
}

// Gives `parent` one rectangle node for each rectangle, reusing the nodes it has.
void setRectangles(QQuickWindow *win, QSGNode *parent, const QList<QRectF> &rects, const QColor &color)
{
    while (parent->childCount() > rects.size()) {
        QSGNode *last = parent->lastChild();
        parent->removeChildNode(last);
        delete last;
    }
    while (parent->childCount() < rects.size())
        parent->appendChildNode(win->createRectangleNode());
    QSGNode *child = parent->firstChild();
    for (const QRectF &rect : rects) {
        auto *node = static_cast<QSGRectangleNode *>(child);
        if (node->rect() != rect)
            node->setRect(rect);
        if (node->color() != color)
            node->setColor(color);
        child = child->nextSibling();
    }
}
} // namespace

TerminalView::TerminalView(QQuickItem *parent)
    : QQuickItem(parent),
      m_engine(TerminalEngine::create(startRows, startCols)),
      m_frame([this](QSizeF room) { applyRoom(room); })
{
    setFlag(ItemHasContents, true);
    setFlag(ItemIsFocusScope, false);
    setFlag(ItemAcceptsInputMethod, true);
    setActiveFocusOnTab(true);
    setAcceptedMouseButtons(Qt::LeftButton | Qt::MiddleButton | Qt::RightButton);
    setAcceptHoverEvents(true);
    setCursor(Qt::IBeamCursor);
    m_engine->setOutput([this](const char *bytes, qsizetype size) { sendToProgram(bytes, size); });
    resizeRows(m_engine->rows());
    m_look = TerminalLook::make(m_fontSize, m_foreground, m_background);
}

TerminalView::~TerminalView()
{
    detach();
    // A view still in its window leaves its textures to the render thread. One out of a window
    // holds none: it gave them up as it left (releaseResources) or as the scene graph went.
    if (QQuickWindow *win = window())
        releaseOnRenderThread(win, takeTextures());
}

// The scene graph's textures live on the thread that renders: with the threaded render loop a
// frame may still be drawing the rows' nodes while the GUI thread goes on, so the GUI thread
// never deletes one. Textures are made and replaced in updatePaintNode (the GUI thread waits
// then), and handed to the render thread when the view leaves its window or is destroyed in it.
std::vector<QSGTexture *> TerminalView::takeTextures()
{
    std::vector<QSGTexture *> textures = std::move(m_oldTextures);
    m_oldTextures.clear();
    for (Row &row : m_rows) {
        if (row.texture)
            textures.push_back(row.texture);
        row.texture = nullptr;
        row.dirty = true;
    }
    return textures;
}

void TerminalView::releaseOnRenderThread(QQuickWindow *win, std::vector<QSGTexture *> textures)
{
    if (textures.empty())
        return;
    // A window that renders no frame again drops the job unrun: the textures then go with its
    // scene graph, never under a frame that draws them.
    win->scheduleRenderJob(QRunnable::create([textures = std::move(textures)] {
                               for (QSGTexture *texture : textures)
                                   delete texture;
                           }),
                           QQuickWindow::AfterSynchronizingStage);
}

void TerminalView::releaseResources()
{
    // The view leaves its window (which window() still names): its nodes go with the window's
    // next synchronisation, and the textures they draw right after it.
    QQuickItem::releaseResources();
    if (QQuickWindow *win = window())
        releaseOnRenderThread(win, takeTextures());
}

void TerminalView::invalidateSceneGraph()
{
    for (QSGTexture *texture : takeTextures())
        delete texture;
}

QList<QSGTexture *> TerminalView::rowTextures() const
{
    QList<QSGTexture *> textures;
    for (const Row &row : m_rows)
        if (row.texture)
            textures << row.texture;
    return textures;
}

TerminalModel *TerminalView::model() const
{
    return m_model;
}

void TerminalView::setModel(TerminalModel *model)
{
    if (m_model == model)
        return;
    detach();
    m_model = model;
    Q_EMIT modelChanged();
    if (m_complete)
        attach();
}

void TerminalView::classBegin()
{
    QQuickItem::classBegin();
    m_complete = false;
}

void TerminalView::componentComplete()
{
    QQuickItem::componentComplete();
    m_complete = true;
    attach();
}

// ---- The model's screen ----

void TerminalView::attach()
{
    if (!m_model)
        return;
    // Until the view has room, the engine has the terminal's own grid, so a replay lays out as
    // the program wrote it.
    if (m_appliedRoom.isEmpty()) {
        const int cols = m_model->info().cols >= TerminalSizes::minCols ? int(m_model->info().cols) : startCols;
        const int rows = m_model->info().rows >= TerminalSizes::minRows ? int(m_model->info().rows) : startRows;
        m_engine->resize(rows, cols);
        resizeRows(m_engine->rows());
        markAllDirty();
        Q_EMIT gridChanged();
    }
    m_coordinator = std::make_unique<TerminalCoordinator>(m_model, this);
    if (m_remembersSize)
        m_coordinator->place = m_inChatPane ? TerminalSizes::Place::pane : TerminalSizes::Place::full;
    m_modelWatches << connect(m_model, &TerminalModel::focusRequestedChanged, this, &TerminalView::followFocusRequest);
    m_model->addScreen(m_coordinator.get());
    // A view made in a window with its room already taken reports its grid now.
    if (window() && !m_appliedRoom.isEmpty()) {
        m_coordinator->sizeChanged(cols(), rows());
        m_coordinator->laidOut();
    }
    // A terminal in its own window or the main window takes the keyboard at once; one in a chat
    // pane only when the model asked for it.
    if (!m_inChatPane || m_model->focusRequested()) {
        m_model->setFocusRequested(false);
        takeFocusLater();
    }
}

void TerminalView::detach()
{
    for (const auto &watch : std::as_const(m_modelWatches))
        disconnect(watch);
    m_modelWatches.clear();
    if (!m_coordinator)
        return;
    std::unique_ptr<TerminalCoordinator> gone = std::move(m_coordinator);
    if (m_model)
        m_model->removeScreen(gone.get());
}

void TerminalView::followFocusRequest()
{
    if (!m_model || !m_model->focusRequested())
        return;
    m_model->setFocusRequested(false);
    takeFocusLater();
}

void TerminalView::takeFocusLater()
{
    QPointer<TerminalView> self(this);
    QTimer::singleShot(0, this, [self] {
        if (self && self->window())
            self->forceActiveFocus(Qt::OtherFocusReason);
    });
}

void TerminalView::feed(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    const QString title = m_engine->title();
    m_engine->feed(bytes);
    takeDamage();
    if (m_engine->title() != title)
        Q_EMIT titleChanged();
}

void TerminalView::resetEngine()
{
    m_engine->reset();
    m_selection.clear();
    m_scrollOffset = 0;
    takeDamage();
    Q_EMIT selectionChanged();
    Q_EMIT scrolled();
    Q_EMIT titleChanged();
}

void TerminalView::sendToProgram(const char *bytes, qsizetype size)
{
    if (m_coordinator)
        m_coordinator->send(QByteArray(bytes, size));
}

// ---- Damage ----

void TerminalView::resizeRows(int count)
{
    for (size_t r = size_t(std::max(count, 0)); r < m_rows.size(); ++r)
        if (m_rows[r].texture)
            m_oldTextures.push_back(m_rows[r].texture);
    m_rows.resize(size_t(std::max(count, 0)));
}

void TerminalView::markAllDirty()
{
    for (Row &row : m_rows)
        row.dirty = true;
    update();
}

void TerminalView::takeDamage()
{
    TerminalEngine::Damage damage = m_engine->takeDamage();
    if (m_rows.size() != size_t(m_engine->rows())) {
        resizeRows(m_engine->rows());
        damage.cleared = true;
    }
    for (int i = 0; i < damage.bells; ++i)
        Q_EMIT bell();
    if (damage.pushed > 0) {
        if (!m_selection.isEmpty()) {
            m_selection.shift(damage.pushed);
            Q_EMIT selectionChanged();
        }
        if (m_scrollOffset > 0)
            m_scrollOffset = std::min(m_scrollOffset + damage.pushed, m_engine->scrollbackLines());
        Q_EMIT scrolled();
    }
    if (damage.cleared || m_scrollOffset > 0) {
        markAllDirty();
        return;
    }
    // Rows that scrolled keep their pictures: they move with their content, and only the rows
    // that came in are painted.
    for (const TerminalEngine::Move &move : damage.moves) {
        const int top = std::clamp(move.top, 0, int(m_rows.size()));
        const int bottom = std::clamp(move.bottom, top, int(m_rows.size()));
        const int span = bottom - top;
        if (span == 0 || std::abs(move.by) >= span) {
            for (int r = top; r < bottom; ++r)
                m_rows[size_t(r)].dirty = true;
            continue;
        }
        const auto first = m_rows.begin() + top;
        if (move.by > 0) {
            std::rotate(first, first + move.by, m_rows.begin() + bottom);
            for (int r = bottom - move.by; r < bottom; ++r)
                m_rows[size_t(r)].dirty = true;
        } else {
            std::rotate(first, m_rows.begin() + bottom + move.by, m_rows.begin() + bottom);
            for (int r = top; r < top - move.by; ++r)
                m_rows[size_t(r)].dirty = true;
        }
    }
    for (size_t r = 0; r < damage.rows.size() && r < m_rows.size(); ++r)
        if (damage.rows[r])
            m_rows[r].dirty = true;
    update();
}

// ---- Look and size ----

void TerminalView::setFontSize(double size)
{
    if (!(size > 0) || size == m_fontSize)
        return;
    m_fontSize = size;
    relook();
}

void TerminalView::setForeground(const QColor &color)
{
    if (color == m_foreground)
        return;
    m_foreground = color;
    relook();
}

void TerminalView::setBackground(const QColor &color)
{
    if (color == m_background)
        return;
    m_background = color;
    relook();
}

void TerminalView::setSelectionColor(const QColor &color)
{
    if (color == m_selectionColor)
        return;
    m_selectionColor = color;
    update();
    Q_EMIT lookChanged();
}

void TerminalView::relook()
{
    const bool sizeChanged = m_look.regular.pixelSize() != std::max(1, int(std::lround(m_fontSize)));
    if (sizeChanged)
        m_look = TerminalLook::make(m_fontSize, m_foreground, m_background);
    m_look.foreground = m_foreground;
    m_look.background = m_background;
    markAllDirty();
    Q_EMIT lookChanged();
    // A new cell size re-flows the grid at once.
    if (sizeChanged && !m_appliedRoom.isEmpty())
        applyRoom(size());
}

void TerminalView::setRemembersSize(bool value)
{
    if (value == m_remembersSize)
        return;
    m_remembersSize = value;
    Q_EMIT placeChanged();
}

void TerminalView::setInChatPane(bool value)
{
    if (value == m_inChatPane)
        return;
    m_inChatPane = value;
    Q_EMIT placeChanged();
}

QSize TerminalView::gridFor(QSizeF room) const
{
    const int cols = std::max(1, int(std::floor(room.width() / m_look.cellWidth)));
    const int rows = std::max(1, int(std::floor(room.height() / m_look.cellHeight)));
    return QSize(cols, rows);
}

void TerminalView::geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry)
{
    QQuickItem::geometryChange(newGeometry, oldGeometry);
    if (newGeometry.size() != oldGeometry.size())
        m_frame.layout(newGeometry.size(), m_appliedRoom);
}

void TerminalView::applyRoom(QSizeF room)
{
    m_appliedRoom = room;
    if (room.isEmpty())
        return;
    const QSize grid = gridFor(room);
    if (grid.width() != m_engine->cols() || grid.height() != m_engine->rows()) {
        m_engine->resize(grid.height(), grid.width());
        resizeRows(m_engine->rows());
        m_scrollOffset = std::min(m_scrollOffset, m_engine->scrollbackLines());
        takeDamage();
        markAllDirty();
        Q_EMIT gridChanged();
        if (m_coordinator)
            m_coordinator->sizeChanged(grid.width(), grid.height());
    }
    if (m_coordinator)
        m_coordinator->laidOut();
    update();
}

void TerminalView::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    if (change == ItemSceneChange && value.window) {
        markAllDirty();
        if (m_coordinator) {
            // Sizes reported outside a window were not taken: the terminal takes this one now.
            m_coordinator->sizeChanged(cols(), rows());
            m_coordinator->laidOut();
        }
        if (m_model && m_model->focusRequested())
            followFocusRequest();
    }
}

// ---- Drawing ----

QSGNode *TerminalView::updatePaintNode(QSGNode *old, UpdatePaintNodeData *)
{
    QQuickWindow *win = window();
    if (!win)
        return old;
    QSGNode *root = old;
    if (!root) {
        // A fresh tree: nodes of an earlier one have gone with it.
        root = new QSGNode;
        root->appendChildNode(win->createRectangleNode());
        // The groups whose nodes come and go are transform nodes (of no transform): the software
        // renderer places a node added to a live tree by the state it recorded for the node's
        // parent, which it records for transform nodes and not for plain ones. Under a plain
        // group, rows added later were drawn unmoved, at the window's corner.
        root->appendChildNode(new QSGTransformNode);
        root->appendChildNode(new QSGTransformNode);
        root->appendChildNode(new QSGTransformNode);
        // Textures left from nodes that went without the view leaving its window are no longer
        // drawn: they go with the ones this frame replaces.
        for (Row &row : m_rows) {
            if (row.texture)
                m_oldTextures.push_back(row.texture);
            row.texture = nullptr;
            row.dirty = true;
        }
    }
    const double cw = m_look.cellWidth;
    const double ch = m_look.cellHeight;
    const double dpr = win->effectiveDevicePixelRatio();
    const int cols = m_engine->cols();

    auto *background = static_cast<QSGRectangleNode *>(childNode(root, backgroundChild));
    background->setRect(boundingRect());
    background->setColor(m_background);

    // One image node per row, in row order; a row's texture moves with it when it scrolled.
    QSGNode *rowsNode = childNode(root, rowsChild);
    while (rowsNode->childCount() > int(m_rows.size())) {
        QSGNode *last = rowsNode->lastChild();
        rowsNode->removeChildNode(last);
        delete last;
    }
    const QSize imageSize(std::max(1, int(std::ceil(cols * cw * dpr))), std::max(1, int(std::ceil(ch * dpr))));
    // Rows beyond the nodes there are get new nodes, added to the tree only once they have their
    // texture: the software renderer reads a node's texture as soon as the node joins a live tree.
    QSGNode *child = rowsNode->firstChild();
    for (size_t r = 0; r < m_rows.size(); ++r) {
        Row &row = m_rows[r];
        QSGImageNode *fresh = nullptr;
        if (!child) {
            fresh = win->createImageNode();
            fresh->setOwnsTexture(false);
        }
        auto *node = fresh ? fresh : static_cast<QSGImageNode *>(child);
        if (row.dirty || !row.texture || row.image.size() != imageSize) {
            if (row.image.size() != imageSize)
                row.image = QImage(imageSize, QImage::Format_ARGB32_Premultiplied);
            row.image.setDevicePixelRatio(dpr);
            TerminalRowPainter::paint(row.image, *m_engine, int(r) - m_scrollOffset, cols, m_look);
            ++m_paintedRows;
            QSGTexture *texture = win->createTextureFromImage(row.image);
            if (row.texture)
                m_oldTextures.push_back(row.texture);
            row.texture = texture;
            row.dirty = false;
        }
        node->setTexture(row.texture);
        node->setRect(QRectF(0, r * ch, cols * cw, ch));
        node->setSourceRect(QRectF(QPointF(0, 0), QSizeF(imageSize)));
        if (fresh)
            rowsNode->appendChildNode(fresh);
        else
            child = child->nextSibling();
    }
    // The textures replaced above are no longer drawn by any node.
    for (QSGTexture *texture : m_oldTextures)
        delete texture;
    m_oldTextures.clear();

    // The selection, over the rows it covers: one band a row, the nodes kept from frame to frame.
    QList<QRectF> bands;
    if (const auto range = m_selection.range(*m_engine)) {
        for (int line = range->first.row; line <= range->second.row; ++line) {
            const int row = line + m_scrollOffset;
            if (row < 0 || row >= int(m_rows.size()))
                continue;
            const int from = line == range->first.row ? range->first.col : 0;
            const int to = line == range->second.row ? range->second.col : cols - 1;
            bands << QRectF(from * cw, row * ch, (to - from + 1) * cw, ch);
        }
    }
    QSGNode *selectionNode = childNode(root, selectionChild);
    setRectangles(win, selectionNode, bands, m_selectionColor);

    // The cursor: a block while the view has the keyboard, an outline otherwise.
    QList<QRectF> cursorRects;
    const TerminalPos cursor = m_engine->cursor();
    const int cursorRow = cursor.row + m_scrollOffset;
    QColor cursorColor = m_foreground;
    if (m_engine->cursorVisible() && cursorRow >= 0 && cursorRow < int(m_rows.size())) {
        const int width = std::max<int>(1, m_engine->cell(cursor).width);
        const QRectF box(cursor.col * cw, cursorRow * ch, cw * width, ch);
        if (m_focused) {
            cursorColor.setAlphaF(0.55);
            cursorRects << box;
        } else {
            cursorRects << QRectF(box.left(), box.top(), box.width(), 1) << QRectF(box.left(), box.bottom() - 1, box.width(), 1)
                        << QRectF(box.left(), box.top(), 1, box.height()) << QRectF(box.right() - 1, box.top(), 1, box.height());
        }
    }
    // Always four nodes (unused ones empty), so that showing and hiding the cursor makes none.
    while (cursorRects.size() < 4)
        cursorRects << QRectF();
    setRectangles(win, childNode(root, cursorChild), cursorRects, cursorColor);
    return root;
}

// ---- Selection, copy and paste ----

bool TerminalView::hasSelection() const
{
    return m_selection.range(*m_engine).has_value();
}

QString TerminalView::selectedText() const
{
    return m_selection.text(*m_engine);
}

void TerminalView::copy()
{
    const QString text = selectedText();
    if (!text.isEmpty())
        QGuiApplication::clipboard()->setText(text);
}

void TerminalView::paste()
{
    pasteText(QGuiApplication::clipboard()->text());
}

void TerminalView::pasteText(const QString &text)
{
    if (text.isEmpty())
        return;
    scrollToBottom();
    m_engine->paste(text);
}

void TerminalView::selectAll()
{
    m_selection.selectAll(*m_engine);
    update();
    Q_EMIT selectionChanged();
}

void TerminalView::clearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    update();
    Q_EMIT selectionChanged();
}

QString TerminalView::snippetText(const QString &selected)
{
    qsizetype from = 0;
    qsizetype to = selected.size();
    const auto lineBreak = [](QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); };
    while (from < to && lineBreak(selected[from]))
        ++from;
    while (to > from && lineBreak(selected[to - 1]))
        --to;
    return selected.mid(from, to - from);
}

bool TerminalView::canSaveSnippet() const
{
    return !selectedText().isEmpty();
}

void TerminalView::saveSelectionAsSnippet()
{
    const QString text = snippetText(selectedText());
    if (!text.isEmpty())
        Q_EMIT saveSnippet(text);
}

// ---- Keys ----

bool TerminalView::event(QEvent *event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (TerminalKeyInput::keeps(*key) || TerminalKeyInput::isCopy(*key) || TerminalKeyInput::isPaste(*key)) {
            key->accept();
            return true;
        }
    }
    return QQuickItem::event(event);
}

void TerminalView::keyPressEvent(QKeyEvent *event)
{
    if (TerminalKeyInput::isCopy(*event)) {
        copy();
        return;
    }
    if (TerminalKeyInput::isPaste(*event)) {
        paste();
        return;
    }
    const auto mods = event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    if (mods == Qt::ShiftModifier && !m_engine->altScreen()
        && (event->key() == Qt::Key_PageUp || event->key() == Qt::Key_PageDown)) {
        setScrollOffset(m_scrollOffset + (event->key() == Qt::Key_PageUp ? 1 : -1) * std::max(1, rows() - 1));
        return;
    }
    if (!TerminalKeyInput::press(*m_engine, *event)) {
        event->ignore();
        return;
    }
    scrollToBottom();
    clearSelection();
}

void TerminalView::inputMethodEvent(QInputMethodEvent *event)
{
    const QString text = event->commitString();
    if (!text.isEmpty()) {
        scrollToBottom();
        for (const char32_t c : text.toUcs4())
            m_engine->character(c, TerminalEngine::noModifier);
    }
    event->accept();
}

QVariant TerminalView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    if (query == Qt::ImCursorRectangle) {
        const TerminalPos cursor = m_engine->cursor();
        return QRectF(cursor.col * m_look.cellWidth, (cursor.row + m_scrollOffset) * m_look.cellHeight, m_look.cellWidth,
                      m_look.cellHeight);
    }
    if (query == Qt::ImEnabled)
        return true;
    return QQuickItem::inputMethodQuery(query);
}

void TerminalView::focusInEvent(QFocusEvent *event)
{
    QQuickItem::focusInEvent(event);
    m_focused = true;
    update();
}

void TerminalView::focusOutEvent(QFocusEvent *event)
{
    QQuickItem::focusOutEvent(event);
    m_focused = false;
    update();
}

// ---- Mouse ----

TerminalPos TerminalView::cellAt(QPointF point) const
{
    const int col = std::clamp(int(std::floor(point.x() / m_look.cellWidth)), 0, cols() - 1);
    const int row = std::clamp(int(std::floor(point.y() / m_look.cellHeight)), 0, rows() - 1);
    return TerminalPos{row - m_scrollOffset, col};
}

TerminalPos TerminalView::boundaryAt(QPointF point) const
{
    const int col = std::clamp(int(std::lround(point.x() / m_look.cellWidth)), 0, cols());
    const int row = std::clamp(int(std::floor(point.y() / m_look.cellHeight)), 0, rows() - 1);
    if (col == cols())
        return TerminalPos{row - m_scrollOffset + 1, 0};
    return TerminalPos{row - m_scrollOffset, col};
}

bool TerminalView::reportsMouse(Qt::KeyboardModifiers modifiers) const
{
    // Shift keeps the mouse for selecting, as terminals do.
    return m_engine->mouseMode() != TerminalEngine::MouseMode::none && !(modifiers & Qt::ShiftModifier);
}

void TerminalView::reportButton(Qt::MouseButton button, bool pressed, QPointF at, Qt::KeyboardModifiers modifiers)
{
    const TerminalPos cell = cellAt(at);
    int mods = 0;
    if (modifiers & Qt::ControlModifier)
        mods |= TerminalEngine::control;
    if (modifiers & Qt::AltModifier)
        mods |= TerminalEngine::alt;
    m_engine->mouseMove(cell.row + m_scrollOffset, cell.col, mods);
    const int code = button == Qt::LeftButton ? 1 : button == Qt::MiddleButton ? 2 : 3;
    m_engine->mouseButton(code, pressed, mods);
}

bool TerminalView::openLinkAt(QPointF point)
{
    const TerminalPos cell = cellAt(point);
    QString line;
    int column = -1;
    for (int col = 0; col < cols(); ++col) {
        const TerminalCell c = m_engine->cell({cell.row, col});
        if (c.width == 0)
            continue;
        if (col == cell.col)
            column = int(line.size());
        line += c.count == 0 ? QStringLiteral(" ") : c.text();
    }
    const auto link = TerminalLinks::linkAt(line, column);
    if (!link)
        return false;
    QDesktopServices::openUrl(*link);
    return true;
}

void TerminalView::mousePressEvent(QMouseEvent *event)
{
    forceActiveFocus(Qt::MouseFocusReason);
    if (reportsMouse(event->modifiers())) {
        m_reportingPress = true;
        reportButton(event->button(), true, event->position(), event->modifiers());
        return;
    }
    m_reportingPress = false;
    if (event->button() == Qt::RightButton) {
        Q_EMIT contextMenuRequested(event->position());
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        // The desktop's primary selection, as X11 terminals paste it.
        pasteText(QGuiApplication::clipboard()->text(QClipboard::Selection));
        return;
    }
    if ((event->modifiers() & Qt::ControlModifier) && openLinkAt(event->position()))
        return;
    const bool triple = m_lastDoubleClick.isValid()
        && m_lastDoubleClick.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    m_lastDoubleClick.invalidate();
    if (triple)
        m_selection.start(cellAt(event->position()), TerminalTextSelection::Unit::line);
    else if (event->modifiers() & Qt::ShiftModifier && !m_selection.isEmpty())
        m_selection.extend(boundaryAt(event->position()));
    else
        m_selection.start(boundaryAt(event->position()), TerminalTextSelection::Unit::character);
    m_selecting = true;
    update();
    Q_EMIT selectionChanged();
}

void TerminalView::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (reportsMouse(event->modifiers()) || event->button() != Qt::LeftButton) {
        mousePressEvent(event);
        return;
    }
    m_lastDoubleClick.start();
    m_selection.start(cellAt(event->position()), TerminalTextSelection::Unit::word);
    m_selecting = true;
    update();
    Q_EMIT selectionChanged();
}

void TerminalView::mouseMoveEvent(QMouseEvent *event)
{
    if (m_reportingPress) {
        const TerminalPos cell = cellAt(event->position());
        m_engine->mouseMove(cell.row + m_scrollOffset, cell.col, 0);
        return;
    }
    if (!m_selecting)
        return;
    // Dragging past the top or bottom edge scrolls the scrollback.
    if (event->position().y() < 0)
        setScrollOffset(m_scrollOffset + 1);
    else if (event->position().y() > height())
        setScrollOffset(m_scrollOffset - 1);
    m_selection.extend(boundaryAt(event->position()));
    update();
    Q_EMIT selectionChanged();
}

void TerminalView::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_reportingPress) {
        m_reportingPress = false;
        reportButton(event->button(), false, event->position(), event->modifiers());
        return;
    }
    if (!m_selecting)
        return;
    m_selecting = false;
    const QString text = selectedText();
    if (text.isEmpty()) {
        clearSelection();
        return;
    }
    if (QGuiApplication::clipboard()->supportsSelection())
        QGuiApplication::clipboard()->setText(text, QClipboard::Selection);
}

void TerminalView::hoverMoveEvent(QHoverEvent *event)
{
    if (m_engine->mouseMode() == TerminalEngine::MouseMode::move) {
        const TerminalPos cell = cellAt(event->position());
        m_engine->mouseMove(cell.row + m_scrollOffset, cell.col, 0);
    }
    QQuickItem::hoverMoveEvent(event);
}

void TerminalView::wheelEvent(QWheelEvent *event)
{
    m_wheelRest += event->angleDelta().y() / 120.0;
    const int notches = int(m_wheelRest);
    m_wheelRest -= notches;
    if (notches == 0)
        return;
    if (reportsMouse(event->modifiers())) {
        const TerminalPos cell = cellAt(event->position());
        m_engine->mouseMove(cell.row + m_scrollOffset, cell.col, 0);
        for (int i = 0; i < std::abs(notches); ++i) {
            m_engine->mouseButton(notches > 0 ? 4 : 5, true, 0);
            m_engine->mouseButton(notches > 0 ? 4 : 5, false, 0);
        }
        return;
    }
    if (m_engine->altScreen()) {
        // A full-screen program without the mouse scrolls with its arrow keys.
        for (int i = 0; i < std::abs(notches) * wheelLines; ++i)
            m_engine->key(notches > 0 ? TerminalEngine::Key::up : TerminalEngine::Key::down, 0);
        return;
    }
    setScrollOffset(m_scrollOffset + notches * wheelLines);
}

void TerminalView::setScrollOffset(int lines)
{
    lines = std::clamp(lines, 0, m_engine->altScreen() ? 0 : m_engine->scrollbackLines());
    if (lines == m_scrollOffset)
        return;
    m_scrollOffset = lines;
    markAllDirty();
    Q_EMIT scrolled();
}

void TerminalView::scrollToBottom()
{
    setScrollOffset(0);
}
