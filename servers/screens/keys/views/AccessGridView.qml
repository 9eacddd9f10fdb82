import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Keys

// The main window's access grid: a row per server, a column per key, each cell saying whether the
// server's last check lists the key. A click asks, then installs or removes it; a refused removal
// asks again before it is forced. The last failure lies over the bottom edge.
Item {
    id: view

    // Given by the detail area; unused here.
    property var rootModel
    readonly property AccessGrid grid: model.grid
    readonly property int firstColumn: 200
    readonly property int keyColumn: 116
    property string hovered

    objectName: "accessGridView"

    AccessGridModel {
        id: model
    }

    RowLayout {
        id: toolbar

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.margins: 12
        spacing: 8

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 0

            Label {
                Layout.fillWidth: true
                text: qsTr("Access")
                font.bold: true
                font.pixelSize: 15
            }
            Label {
                Layout.fillWidth: true
                text: qsTr("Which keys each server lets in")
                color: Env.colors.secondaryText
                font.pixelSize: 11
            }
        }
        ToolButton {
            objectName: "keysModeToggle"
            text: qsTr("SSH Keys")
            icon.name: "key"
            ToolTip.visible: hovered
            ToolTip.text: qsTr("SSH Keys: every key and where it is (Shift+Ctrl+K)")
            onClicked: model.showKeys()
        }
    }

    ScrollView {
        id: scroll

        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: toolbar.bottom
        anchors.bottom: parent.bottom
        visible: view.grid !== null
        contentWidth: table.implicitWidth + 48
        contentHeight: table.implicitHeight + 38

        ColumnLayout {
            id: table

            x: 24
            y: 14
            spacing: 0

            // The header: "Server" and one column head per key.
            Row {
                objectName: "gridHeader"
                topPadding: 10
                bottomPadding: 10

                Label {
                    width: view.firstColumn
                    leftPadding: 10
                    rightPadding: 10
                    text: qsTr("Server")
                    font.pixelSize: 11
                    font.bold: true
                    color: Env.colors.secondaryText
                }
                Repeater {
                    model: view.grid ? view.grid.columns : []

                    delegate: Label {
                        id: head

                        required property var modelData

                        objectName: "keyColumn"
                        width: view.keyColumn
                        leftPadding: 10
                        rightPadding: 10
                        horizontalAlignment: Text.AlignHCenter
                        text: modelData.name
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        maximumLineCount: 2
                        elide: Text.ElideRight
                        font.pixelSize: 11
                        font.bold: true

                        HoverHandler { id: headHover }
                        PlainToolTip {
                            visible: headHover.hovered
                            text: head.modelData.tooltip
                        }
                    }
                }
            }
            Rectangle {
                Layout.preferredWidth: view.firstColumn + view.keyColumn * (view.grid ? view.grid.columns.length : 0)
                Layout.preferredHeight: 1
                color: Env.colors.separator
            }

            Repeater {
                model: view.grid ? view.grid.rows : []

                delegate: Item {
                    id: row

                    required property var modelData
                    required property int index

                    objectName: "serverRow"
                    implicitWidth: cellsRow.width
                    implicitHeight: cellsRow.height

                    Rectangle {
                        anchors.fill: parent
                        radius: 6
                        color: view.hovered === row.modelData.id ? Env.colors.hoverHighlight
                             : row.index % 2 === 1 ? Env.colors.alternateBase : "transparent"
                    }
                    HoverHandler {
                        onHoveredChanged: {
                            if (hovered)
                                view.hovered = row.modelData.id
                            else if (view.hovered === row.modelData.id)
                                view.hovered = ""
                        }
                    }

                    Row {
                        id: cellsRow

                        topPadding: 6
                        bottomPadding: 6

                        Column {
                            width: view.firstColumn
                            leftPadding: 10
                            rightPadding: 10
                            spacing: 2

                            Label {
                                width: parent.width - 20
                                text: row.modelData.name
                                textFormat: Text.PlainText
                                elide: Text.ElideRight
                            }
                            Label {
                                objectName: "checkText"
                                width: parent.width - 20
                                text: row.modelData.checkText
                                elide: Text.ElideRight
                                font.pixelSize: 10
                                color: Env.colors.secondaryText
                            }
                        }
                        Repeater {
                            model: row.modelData.cells

                            delegate: Item {
                                id: cell

                                required property var modelData

                                width: view.keyColumn
                                height: 32

                                BusyIndicator {
                                    anchors.centerIn: parent
                                    width: 20
                                    height: 20
                                    visible: cell.modelData.working
                                    running: visible
                                }
                                ToolButton {
                                    id: cellButton

                                    objectName: "cell:" + row.modelData.name + "/" + cell.modelData.fingerprint
                                    anchors.centerIn: parent
                                    visible: !cell.modelData.working
                                    flat: true
                                    Accessible.name: cell.modelData.tooltip
                                    PlainToolTip {
                                        visible: cellButton.hovered
                                        text: cell.modelData.tooltip
                                    }
                                    onClicked: view.grid.ask(row.modelData.id, cell.modelData.fingerprint)

                                    contentItem: Symbol {
                                        name: cell.modelData.symbol === "installed" ? "checkmark.circle.fill"
                                            : cell.modelData.symbol === "unchecked" ? "questionmark.circle" : "circle"
                                        size: 20
                                        color: cell.modelData.symbol === "installed" ? Env.colors.green : Env.colors.secondaryText
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The last failure, over the bottom edge.
    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: problemLabel.implicitHeight + 20
        visible: view.grid !== null && view.grid.problem.length > 0
        color: Env.colors.windowBackground

        SymbolLabel {
            id: problemLabel

            objectName: "problem"
            anchors.left: parent.left
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 16
            systemImage: "exclamationmark.triangle.fill"
            title: view.grid ? view.grid.problem : ""
            color: Env.colors.red
        }
    }

    AppDialog {
        id: askDialog

        readonly property bool wanted: view.grid !== null && view.grid.asking

        objectName: "changeDialog"
        initialFocus: confirmChange
        onWantedChanged: wanted ? open() : close()
        onClosed: if (view.grid) view.grid.cancel()

        ColumnLayout {
            spacing: 12

            Label {
                objectName: "changeTitle"
                Layout.preferredWidth: 380
                text: view.grid ? view.grid.askTitle : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.bold: true
            }
            Label {
                objectName: "changeMessage"
                Layout.preferredWidth: 380
                text: view.grid ? view.grid.askMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    text: qsTr("Cancel")
                    onClicked: askDialog.close()
                }
                Button {
                    id: confirmChange

                    objectName: "confirmChange"
                    text: view.grid && view.grid.askRemoves ? qsTr("Remove") : qsTr("Install")
                    palette.buttonText: view.grid && view.grid.askRemoves ? Env.colors.red : Env.colors.text
                    onClicked: view.grid.confirm()
                }
            }
        }
    }

    AppDialog {
        id: lockoutDialog

        readonly property bool wanted: view.grid !== null && view.grid.lockedOut

        objectName: "lockoutDialog"
        onWantedChanged: wanted ? open() : close()
        onClosed: if (view.grid) view.grid.cancelLockout()

        ColumnLayout {
            spacing: 12

            Label {
                Layout.preferredWidth: 380
                text: qsTr("Remove it anyway?")
                font.bold: true
            }
            Label {
                objectName: "lockoutMessage"
                Layout.preferredWidth: 380
                text: view.grid ? view.grid.lockoutMessage : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }
            RowLayout {
                Layout.alignment: Qt.AlignRight
                spacing: 8

                Button {
                    text: qsTr("Cancel")
                    onClicked: lockoutDialog.close()
                }
                Button {
                    objectName: "removeAnyway"
                    text: qsTr("Remove Anyway")
                    palette.buttonText: Env.colors.red
                    onClicked: view.grid.removeAnyway()
                }
            }
        }
    }

    // Key and server names are the user's own: shown as they are, never as markup.
    component PlainToolTip: ToolTip {
        id: tip

        delay: 600
        contentItem: Label {
            text: tip.text
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }
    }
}
