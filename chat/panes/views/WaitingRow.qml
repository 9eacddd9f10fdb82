import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ChatPanes

// One waiting ask: its symbol, where it waits (a link to its tab unless the person looks at it),
// what it asks and why, its time left, and "Don't Allow" and "Allow"; along its foot a line of
// the time left, green, then orange for the last 30 seconds. On one line in a wide tray, else in
// two.
Item {
    id: row

    property var entry: ({})
    property WaitingTrayModel tray

    objectName: "waitingRow:" + (entry.id || "")
    implicitHeight: (tray.oneLine ? oneLineRow.implicitHeight : twoLines.implicitHeight) + 15
    // The ask's time left, again every second.
    readonly property var remaining: { row.tray.tick; return row.tray.timeLeft(row.entry.asked || 0) }

    Symbol {
        id: icon

        x: 12
        y: row.tray.oneLine ? (row.height - height) / 2 : 6
        width: 22
        height: 22
        name: row.entry.symbol || ""
        size: 15
        color: row.entry.tint === "blue" ? Env.colors.accent
               : row.entry.tint === "green" ? Env.colors.green
               : row.entry.tint === "orange" ? Env.colors.orange : Env.colors.secondaryText
    }

    Component {
        id: where

        Label {
            objectName: "waitingWhere"
            text: row.entry.whereText || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font.pixelSize: 11
            font.weight: Font.Medium
            color: row.entry.thisTab ? Env.colors.secondaryText : Env.colors.accent
            ToolTip.visible: !row.entry.thisTab && whereHover.hovered
            ToolTip.text: qsTr("Show this tab")
            HoverHandler { id: whereHover; enabled: !row.entry.thisTab; cursorShape: Qt.PointingHandCursor }
            TapHandler { enabled: !row.entry.thisTab; onTapped: row.tray.showTab(row.entry.id) }
        }
    }

    Component {
        id: timeLeftLabel

        Label {
            objectName: "waitingTimeLeft"
            text: row.remaining.text
            font.pixelSize: 11
            font.family: Look.fixedFontFamily
            color: Env.colors.secondaryText
        }
    }

    Rectangle {
        objectName: "waitingTimeLine"
        anchors.bottom: parent.bottom
        height: 3
        width: row.width * row.remaining.share
        color: row.remaining.late ? Env.colors.orange : Env.colors.green
        Accessible.ignored: true

        Behavior on width {
            enabled: !Env.reduceMotion
            NumberAnimation { duration: 1000 }
        }
    }

    Component {
        id: answers

        RowLayout {
            spacing: 8

            Button {
                objectName: "dontAllow"
                text: qsTr("Don't Allow")
                onClicked: row.tray.answer(row.entry.id, false)
            }
            ThemedPrimaryButton {
                objectName: "allow"
                text: qsTr("Allow")
                onClicked: row.tray.answer(row.entry.id, true)
            }
        }
    }

    RowLayout {
        id: oneLineRow

        visible: row.tray.oneLine
        x: icon.x + icon.width + 10
        y: 6
        width: row.width - x - 12
        spacing: 10

        Loader { Layout.preferredWidth: 190; sourceComponent: where; active: oneLineRow.visible }
        Label {
            objectName: "waitingRowTitle"
            Layout.preferredWidth: Math.ceil(implicitWidth) + 1
            Layout.minimumWidth: Math.min(implicitWidth, 80)
            text: row.entry.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.weight: Font.DemiBold
            ToolTip.text: row.entry.question || ""
        }
        Label {
            Layout.fillWidth: true
            Layout.preferredWidth: text.length > 0 ? 70 : 0
            Layout.minimumWidth: text.length > 0 ? 70 : 0
            text: row.entry.detail || ""
            textFormat: Text.PlainText
            elide: Text.ElideRight
            color: Env.colors.secondaryText
        }
        Loader { sourceComponent: timeLeftLabel; active: oneLineRow.visible }
        Loader { sourceComponent: answers; active: oneLineRow.visible }
    }

    ColumnLayout {
        id: twoLines

        visible: !row.tray.oneLine
        x: icon.x + icon.width + 10
        y: 6
        width: row.width - x - 12
        spacing: 3

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Loader { Layout.fillWidth: true; sourceComponent: where; active: twoLines.visible }
            Loader { sourceComponent: timeLeftLabel; active: twoLines.visible }
        }
        Label {
            objectName: "waitingRowText"
            Layout.fillWidth: true
            // The title in semibold, then why, in two lines at most (outside text escaped).
            text: "<b>" + escaped(row.entry.title || "") + "</b> <font color=\"" + Env.colors.secondaryText + "\">"
                  + escaped(row.entry.detail || "") + "</font>"
            textFormat: Text.StyledText
            wrapMode: Text.Wrap
            maximumLineCount: 2
            elide: Text.ElideRight
            function escaped(s) { return s.replace(/&/g, "&amp;").replace(/</g, "&lt;").replace(/>/g, "&gt;").replace(/"/g, "&quot;") }
        }
        Loader { Layout.alignment: Qt.AlignRight; sourceComponent: answers; active: twoLines.visible }
    }
}
