import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The frame of every sheet: the title in the headline font at the top left, the content right
// under it, a fixed width and a minimum height; taller content makes the sheet taller. Content
// that does not fill the height sits centred with its title. Rows scrolled up under the title
// fade out there.
Item {
    id: chrome

    property string title
    property real sheetWidth: 420
    property real minimumHeight: 200
    // The content stretches to the sheet's height (forms and lists do), and scrolls where the
    // window has less room than it would take.
    property bool fillsHeight: false
    // The room the sheet's window has for it (0 until it is in one).
    property real maximumHeight: Window.height > 0 ? Window.height - 32 : 0
    default property Item content
    // The field that has the keyboard when the sheet shows; none: the sheet's window keeps it.
    property Item initialFocus: null

    // Gives the first field the keyboard: once the sheet is made, and again when the popup that
    // shows it has opened (a popup takes the keyboard as it opens).
    function takeFocus() {
        if (initialFocus && initialFocus.visible && initialFocus.enabled)
            initialFocus.forceActiveFocus()
    }

    Component.onCompleted: if (initialFocus) focusLater.start()

    readonly property var frame: Look.sheetFrame(sheetWidth, minimumHeight, sheetWidth,
                                                 titleLabel.implicitHeight + body.implicitHeight, fillsHeight,
                                                 maximumHeight)
    // What scrolls inside the content when the content itself does not (a form in a column).
    property Item scroller: null
    // How far the content is scrolled, when it scrolls.
    readonly property real scrolled: {
        const scrolling = scroller ? scroller : content
        const flickable = scrolling instanceof Flickable ? scrolling
                        : (scrolling instanceof ScrollView ? scrolling.contentItem : null)
        return flickable instanceof Flickable ? flickable.contentY - flickable.originY : 0
    }

    implicitWidth: frame.width
    implicitHeight: frame.height

    Timer {
        id: focusLater

        interval: 0
        onTriggered: chrome.takeFocus()
    }

    Column {
        id: stack

        x: chrome.frame.stackX
        y: chrome.frame.stackY
        width: chrome.frame.stackWidth
        height: chrome.frame.stackHeight
        spacing: 0

        Label {
            id: titleLabel

            objectName: "title"
            width: parent.width
            text: chrome.title
            textFormat: Text.PlainText
            elide: Text.ElideRight
            leftPadding: Look.sheetTitleSidePadding
            rightPadding: Look.sheetTitleSidePadding
            topPadding: Look.sheetTitleTopPadding
            bottomPadding: 0
            font.pixelSize: 13
            font.weight: Font.DemiBold
        }

        Control {
            id: body

            objectName: "content"
            width: parent.width
            height: stack.height - titleLabel.height
            padding: 0
            contentItem: chrome.content

            Rectangle {
                objectName: "scrollEdge"
                anchors.left: parent.left
                anchors.right: parent.right
                anchors.top: parent.top
                height: 14
                visible: chrome.scrolled > 0
                gradient: Gradient {
                    GradientStop { position: 0; color: Env.colors.windowBackground }
                    GradientStop { position: 1; color: "transparent" }
                }
            }
        }
    }
}
