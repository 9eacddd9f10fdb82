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

    // The answers: "Stop" for an act, "Don't Allow", "Allow and Don't Ask Again" where offered
    // (in the compact form under "More"), and "Allow".
    Component {
        id: answers

        RowLayout {
            id: buttons

            // In two lines the answers stand at the trailing edge, and "Allow and Don't Ask Again"
            // goes under "More" when the wide answers do not fit.
            property bool spaced: false
            readonly property real wideWidth: (stopButton.visible ? stopButton.implicitWidth + spacing : 0) + 8 + spacing
                                              + dontAllowButton.implicitWidth + spacing + allowButton.implicitWidth
                                              + (row.entry.onlyHere === true ? onlyHereButton.implicitWidth + spacing : 0)
            readonly property bool compact: spaced && width < wideWidth

            spacing: 8

            Button {
                id: stopButton

                objectName: "waitingStop"
                visible: row.entry.canStop === true
                text: qsTr("Stop")
                flat: true
                palette.buttonText: Env.colors.red
                ToolTip.visible: hovered
                ToolTip.text: qsTr("Stop: it can look, not act")
                onClicked: row.tray.stop(row.entry.id)
            }
            Item { visible: buttons.spaced; Layout.fillWidth: true; Layout.minimumWidth: 8 }
            Button {
                id: more

                objectName: "waitingMore:" + (row.entry.id || "")
                visible: buttons.compact && row.entry.onlyHere === true
                icon.source: "qrc:/symbols/icons/dots.svg"
                display: AbstractButton.IconOnly
                implicitWidth: 34
                Accessible.name: qsTr("More")
                onClicked: moreMenu.open()

                Menu {
                    id: moreMenu

                    y: more.height

                    MenuItem {
                        // An ask to open a page names it above its answer.
                        visible: row.entry.opens === true
                        height: visible ? implicitHeight : 0
                        enabled: false
                        text: row.entry.question || ""
                    }
                    MenuItem {
                        objectName: "waitingOnlyHereItem"
                        text: qsTr("Allow and Don't Ask Again")
                        ToolTip.visible: hovered
                        ToolTip.text: row.entry.onlyHereTip || ""
                        onTriggered: row.tray.allowOnlyHere(row.entry.id)
                    }
                }
            }
            Button {
                id: dontAllowButton

                objectName: "dontAllow"
                text: qsTr("Don't Allow")
                onClicked: row.tray.answer(row.entry.id, false)
            }
            Button {
                id: onlyHereButton

                objectName: "waitingOnlyHere"
                visible: !buttons.compact && row.entry.onlyHere === true
                text: qsTr("Allow and Don't Ask Again")
                ToolTip.visible: hovered
                ToolTip.text: row.entry.onlyHereTip || ""
                onClicked: row.tray.allowOnlyHere(row.entry.id)
            }
            ThemedPrimaryButton {
                id: allowButton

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
            visible: row.entry.lead === undefined
            text: row.entry.title || ""
            textFormat: Text.PlainText
            elide: Text.ElideMiddle
            font.weight: Font.DemiBold
            ToolTip.text: row.entry.question || ""
        }
        // An address: its lead, then the host whole and the path cut in its middle.
        RowLayout {
            visible: row.entry.lead !== undefined
            Layout.minimumWidth: 0
            spacing: 0

            Label {
                objectName: "waitingRowLead"
                text: (row.entry.lead || "") + " "
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "waitingRowHost"
                text: row.entry.host || ""
                textFormat: Text.PlainText
                font.weight: Font.DemiBold
            }
            Label {
                objectName: "waitingRowPath"
                visible: text.length > 0
                Layout.minimumWidth: 14
                Layout.preferredWidth: Math.ceil(implicitWidth) + 1
                Layout.fillWidth: true
                text: row.entry.path || ""
                textFormat: Text.PlainText
                elide: Text.ElideMiddle
                font.weight: Font.DemiBold
            }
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
        // The wide answers while they fit, else "Allow and Don't Ask Again" under "More".
        Loader {
            Layout.fillWidth: true
            sourceComponent: answers
            active: twoLines.visible
            onLoaded: item.spaced = true
        }
    }
}
