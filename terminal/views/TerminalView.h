#pragma once

// TerminalView: the terminal emulator view of one terminal model, a Qt Quick item of its own. It
// registers itself with the model as one of its screens, runs the engine on the output it is fed,
// and draws the grid as one image per row, painting again only the rows that changed (rows that
// scrolled keep their pictures and move). It takes keys, pastes (bracketed when the program asks)
// and the mouse (reported to programs that ask, else selecting), keeps the scrollback, and takes
// the size of its room through the resize throttle. Embeddable anywhere a terminal is shown.

#include "core/terminal/TerminalEngine.h"
#include "terminal/TerminalFrame.h"
#include "terminal/TerminalTextSelection.h"
#include "terminal/views/TerminalRowPainter.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

class QSGTexture;
class TerminalCoordinator;
class TerminalModel;
Q_MOC_INCLUDE("terminal/TerminalModel.h")

class TerminalView : public QQuickItem {
    Q_OBJECT
    QML_ELEMENT

    Q_PROPERTY(TerminalModel *model READ model WRITE setModel NOTIFY modelChanged)
    Q_PROPERTY(double fontSize READ fontSize WRITE setFontSize NOTIFY lookChanged)
    Q_PROPERTY(QColor foreground READ foreground WRITE setForeground NOTIFY lookChanged)
    Q_PROPERTY(QColor background READ background WRITE setBackground NOTIFY lookChanged)
    Q_PROPERTY(QColor selectionColor READ selectionColor WRITE setSelectionColor NOTIFY lookChanged)
    // Whether the grid is remembered for the place the view is shown in (a chat pane or a window).
    Q_PROPERTY(bool remembersSize READ remembersSize WRITE setRemembersSize NOTIFY placeChanged)
    Q_PROPERTY(bool inChatPane READ inChatPane WRITE setInChatPane NOTIFY placeChanged)
    // A focused terminal keeps its control keys from the menus (the menu bar asks the focus item).
    Q_PROPERTY(bool keepsControlKeys READ keepsControlKeys CONSTANT)
    Q_PROPERTY(int cols READ cols NOTIFY gridChanged)
    Q_PROPERTY(int rows READ rows NOTIFY gridChanged)
    Q_PROPERTY(double cellWidth READ cellWidth NOTIFY lookChanged)
    Q_PROPERTY(double cellHeight READ cellHeight NOTIFY lookChanged)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY selectionChanged)
    // How many lines the view is scrolled back from the bottom, and how many there are.
    Q_PROPERTY(int scrollOffset READ scrollOffset WRITE setScrollOffset NOTIFY scrolled)
    Q_PROPERTY(int scrollbackLines READ scrollbackLines NOTIFY scrolled)
    Q_PROPERTY(QString title READ title NOTIFY titleChanged)

public:
    explicit TerminalView(QQuickItem *parent = nullptr);
    ~TerminalView() override;

    TerminalModel *model() const;
    void setModel(TerminalModel *model);
    double fontSize() const { return m_fontSize; }
    void setFontSize(double size);
    QColor foreground() const { return m_foreground; }
    void setForeground(const QColor &color);
    QColor background() const { return m_background; }
    void setBackground(const QColor &color);
    QColor selectionColor() const { return m_selectionColor; }
    void setSelectionColor(const QColor &color);
    bool remembersSize() const { return m_remembersSize; }
    void setRemembersSize(bool value);
    bool inChatPane() const { return m_inChatPane; }
    void setInChatPane(bool value);
    bool keepsControlKeys() const { return true; }
    int cols() const { return m_engine->cols(); }
    int rows() const { return m_engine->rows(); }
    double cellWidth() const { return m_look.cellWidth; }
    double cellHeight() const { return m_look.cellHeight; }
    bool hasSelection() const;
    int scrollOffset() const { return m_scrollOffset; }
    void setScrollOffset(int lines);
    int scrollbackLines() const { return m_engine->scrollbackLines(); }
    QString title() const { return m_engine->title(); }

    // The selected text; empty without a selection.
    Q_INVOKABLE QString selectedText() const;
    Q_INVOKABLE void copy();
    Q_INVOKABLE void paste();
    Q_INVOKABLE void pasteText(const QString &text);
    Q_INVOKABLE void selectAll();
    Q_INVOKABLE void clearSelection();
    // Whether "Save as Snippet…" is offered: a selection whose text is not empty.
    Q_INVOKABLE bool canSaveSnippet() const;
    // The selection without line breaks at either end, for a new snippet; nothing when that is empty.
    Q_INVOKABLE void saveSelectionAsSnippet();

    // ---- For its coordinator, and for tests and benchmarks ----
    void feed(const QByteArray &bytes);
    void resetEngine();
    TerminalEngine &engine() { return *m_engine; }
    const TerminalEngine &engine() const { return *m_engine; }
    TerminalCoordinator *coordinator() const { return m_coordinator.get(); }
    // Rows painted again since the view was made (damage tests and benchmarks).
    quint64 paintedRows() const { return m_paintedRows; }
    // The row pictures the scene graph holds for the view now (tests of their lifetime).
    QList<QSGTexture *> rowTextures() const;
    // The grid the room of a size holds at the current font.
    QSize gridFor(QSizeF room) const;

    // Whether the trimmed selection would make a snippet: line breaks around it trimmed.
    static QString snippetText(const QString &selected);

Q_SIGNALS:
    void modelChanged();
    void lookChanged();
    void placeChanged();
    void gridChanged();
    void selectionChanged();
    void scrolled();
    void titleChanged();
    // A bell from the program.
    void bell();
    // "Save as Snippet…" with the selection's trimmed text.
    void saveSnippet(const QString &text);
    // A right click where the program does not take the mouse: the context menu's place.
    void contextMenuRequested(QPointF position);

protected:
    QSGNode *updatePaintNode(QSGNode *old, UpdatePaintNodeData *) override;
    void releaseResources() override;
    void geometryChange(const QRectF &newGeometry, const QRectF &oldGeometry) override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void classBegin() override;
    void componentComplete() override;
    bool event(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void inputMethodEvent(QInputMethodEvent *event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void hoverMoveEvent(QHoverEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private Q_SLOTS:
    // Called by the window on its render thread, the GUI thread waiting, as its scene graph goes.
    void invalidateSceneGraph();

private:
    struct Row {
        QImage image;
        QSGTexture *texture = nullptr;
        bool dirty = true;
    };

    void attach();
    void detach();
    void takeFocusLater();
    void followFocusRequest();
    void applyRoom(QSizeF room);
    void relook();
    void takeDamage();
    void markAllDirty();
    // Sets the number of row pictures; the textures of rows that go are freed with the next frame.
    void resizeRows(int count);
    // Takes every texture the view holds (the rows' and the replaced ones) out of it.
    std::vector<QSGTexture *> takeTextures();
    // Hands textures to the render thread, which deletes them once its next synchronisation has
    // taken away the nodes that drew them.
    static void releaseOnRenderThread(QQuickWindow *win, std::vector<QSGTexture *> textures);
    void sendToProgram(const char *bytes, qsizetype size);
    TerminalPos cellAt(QPointF point) const;
    TerminalPos boundaryAt(QPointF point) const;
    bool reportsMouse(Qt::KeyboardModifiers modifiers) const;
    void reportButton(Qt::MouseButton button, bool pressed, QPointF at, Qt::KeyboardModifiers modifiers);
    bool openLinkAt(QPointF point);
    void scrollToBottom();

    std::unique_ptr<TerminalEngine> m_engine;
    std::unique_ptr<TerminalCoordinator> m_coordinator;
    QPointer<TerminalModel> m_model;
    TerminalFrame m_frame;
    TerminalLook m_look;
    TerminalTextSelection m_selection;
    double m_fontSize = 13;
    QColor m_foreground = Qt::black;
    QColor m_background = Qt::white;
    QColor m_selectionColor = QColor(0, 120, 215, 90);
    bool m_remembersSize = true;
    bool m_inChatPane = false;
    // Views made in C++ are complete at once; QML completes them after their properties.
    bool m_complete = true;
    bool m_focused = false;
    bool m_selecting = false;
    bool m_reportingPress = false;
    int m_scrollOffset = 0;
    double m_wheelRest = 0;
    QSizeF m_appliedRoom;
    QElapsedTimer m_lastDoubleClick;
    std::vector<Row> m_rows;
    std::vector<QSGTexture *> m_oldTextures;
    bool m_lookChanged = true;
    quint64 m_paintedRows = 0;
    QList<QMetaObject::Connection> m_modelWatches;
};
