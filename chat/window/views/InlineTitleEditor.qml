import QtQuick
import QtQuick.Controls
import Vantle.Ui

// A window's title that renames in place: the title as a clickable heading (at most `maximum`
// wide, hidden at 0) with the "More for this chat" chevron, and under it the subtitle with an
// accessory (left out while `folded`). A click or "Rename" turns the title into a field holding it
// whole and selected; Return or a click elsewhere commits, Escape cancels. The owner gets only a
// changed, non-empty name through `committed`.
Column {
    id: editor

    property string title
    property string subtitle
    property string help: qsTr("Rename")
    property real maximum: 300
    property bool folded: false
    property bool hasMenu: true
    property Component accessory
    property bool editing: false
    readonly property alias titleWidth: titleLabel.width
    readonly property alias subtitleWidth: subtitleLabel.width

    // The text as typed; the owner trims it and decides (ChatToolbarModel.rename).
    signal committed(string text)
    signal menuRequested(Item at)

    function beginEditing() {
        field.text = editor.title
        editor.editing = true
        field.forceActiveFocus()
        field.selectAll()
    }
    // Ends the edit once: a second end of the same edit does nothing.
    function finish(keep) {
        if (!editor.editing)
            return
        editor.editing = false
        if (keep)
            editor.committed(field.text)
    }

    spacing: 1
    leftPadding: 4
    rightPadding: 4

    Row {
        objectName: "titleRow"
        visible: !editor.editing
        spacing: 2

        Item {
            objectName: "titleButton"
            visible: editor.maximum > 0
            width: titleLabel.width + 10
            height: titleLabel.implicitHeight + 2
            anchors.verticalCenter: parent.verticalCenter

            HoverHighlight {
                anchors.fill: parent
                radius: 6
            }
            Label {
                id: titleLabel

                objectName: "titleText"
                x: 5
                y: 1
                width: Math.min(implicitWidth, editor.maximum)
                text: editor.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font.pixelSize: Look.scaledFont("headline", 1).pixelSize
                font.weight: Font.DemiBold
                color: Env.colors.text
            }
            MouseArea {
                anchors.fill: parent
                cursorShape: Qt.PointingHandCursor
                onClicked: editor.beginEditing()
                ToolTip.visible: containsMouse && editor.help.length > 0
                ToolTip.delay: 800
                ToolTip.text: editor.help
                hoverEnabled: true
                Accessible.role: Accessible.Button
                Accessible.name: editor.title
                Accessible.description: editor.help
            }
        }

        Item {
            id: chevron

            objectName: "chatMenuButton"
            visible: editor.hasMenu
            width: chevronSymbol.width + 8
            height: chevronSymbol.height + 6
            anchors.verticalCenter: parent.verticalCenter

            HoverHighlight {
                anchors.fill: parent
                radius: 5
            }
            Symbol {
                id: chevronSymbol

                anchors.centerIn: parent
                name: "chevron.down"
                size: 10
                color: Env.colors.secondaryText
            }
            MouseArea {
                anchors.fill: parent
                hoverEnabled: true
                onClicked: editor.menuRequested(chevron)
                ToolTip.visible: containsMouse
                ToolTip.delay: 800
                ToolTip.text: qsTr("More for this chat")
                Accessible.role: Accessible.ButtonMenu
                Accessible.name: qsTr("More for this chat")
            }
        }
    }

    TextField {
        id: field

        objectName: "titleField"
        visible: editor.editing
        width: Math.max(240, Math.min(320, editor.parent ? editor.parent.width - 8 : 320))
        font.bold: true
        Accessible.name: qsTr("Title")
        onAccepted: editor.finish(true)
        Keys.onEscapePressed: editor.finish(false)
        // A click anywhere else takes the focus away: that commits.
        onActiveFocusChanged: if (!activeFocus) editor.finish(true)
    }

    Row {
        objectName: "subtitleRow"
        visible: !editor.folded
        spacing: 4

        Label {
            id: subtitleLabel

            objectName: "subtitleText"
            visible: editor.maximum > 0
            width: Math.min(implicitWidth, editor.maximum)
            anchors.verticalCenter: parent.verticalCenter
            text: editor.subtitle
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            maximumLineCount: 1
            font.pixelSize: Look.scaledFont("caption", 1).pixelSize
            color: Env.colors.secondaryText
        }
        Loader {
            objectName: "titleAccessory"
            anchors.verticalCenter: parent.verticalCenter
            sourceComponent: editor.accessory
        }
    }
}
