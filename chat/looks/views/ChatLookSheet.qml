import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import QtQuick.Window
import Vantle.Ui
import Vantle.Looks

// The look sheet of one chat: its wren large, a line of explanation, one row of tiles per look
// group and "Surprise Me". Every choice is saved at once; "Done" only closes the sheet. With its
// chrome on it also asks the looks catalogue to check for newer looks when it shows.
SheetChrome {
    id: sheet

    property QtObject app: null
    property string serverID: ""
    property string sessionID: ""
    property bool chrome: true
    readonly property alias model: looks
    signal done()

    title: qsTr("Look")
    sheetWidth: 560
    minimumHeight: 640
    fillsHeight: true

    Component.onCompleted: if (sheet.chrome) looks.checkCatalogue()

    Item {
        implicitHeight: 640

        LookSheetModel {
            id: looks

            app: sheet.app
            serverID: sheet.serverID
            sessionID: sheet.sessionID
        }

        ColumnLayout {
            anchors.fill: parent
            spacing: 0

            Flickable {
                id: scroller

                objectName: "lookSheetScroll"
                Layout.fillWidth: true
                Layout.fillHeight: true
                contentHeight: column.implicitHeight + 40
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar {}

                Column {
                    id: column

                    y: 20
                    width: scroller.width
                    spacing: 20
                    visible: looks.valid

                    WrenView {
                        objectName: "bigWren"
                        anchors.horizontalCenter: parent.horizontalCenter
                        width: side
                        height: side
                        mid: looks.mid
                        deep: looks.deep
                        look: looks.look
                        pose: "idle"
                        devicePixels: WrenPlaces.bigDevicePixels(Screen.devicePixelRatio)
                        offset: looks.offset
                        animated: true
                        dark: Env.dark
                        reduceMotion: Env.reduceMotion
                        spriteVersion: looks.spriteVersion
                        Accessible.role: Accessible.Graphic
                        Accessible.name: qsTr("This chat's wren")
                    }

                    Label {
                        x: 20
                        width: parent.width - 40
                        text: qsTr("Every chat on this server has its color; this one's accessories are its own.")
                        wrapMode: Text.Wrap
                        color: Env.colors.secondaryText
                        font.pixelSize: Look.scaledFont("footnote", 1).pixelSize
                    }

                    Repeater {
                        model: looks.groups

                        Column {
                            id: groupColumn

                            required property var modelData
                            objectName: "lookGroup"
                            width: column.width
                            spacing: 8

                            Label {
                                x: 20
                                text: groupColumn.modelData.title
                                textFormat: Text.PlainText
                                font.pixelSize: Look.scaledFont("headline", 1).pixelSize
                                font.weight: Font.DemiBold
                                color: Env.colors.text
                            }

                            LookRow {
                                width: parent.width
                                group: groupColumn.modelData
                                mid: looks.mid
                                deep: looks.deep
                                accent: Env.dark ? looks.darkGlyph : looks.lightGlyph
                                spriteVersion: looks.spriteVersion
                                onChosen: look => looks.choose(look)
                            }
                        }
                    }

                    ThemedPrimaryButton {
                        objectName: "surpriseButton"
                        x: 20
                        width: parent.width - 40
                        onClicked: looks.surprise()
                        contentItem: SymbolLabel {
                            title: qsTr("Surprise Me")
                            systemImage: "dice"
                            color: Env.dark ? "black" : "white"
                        }
                    }
                }
            }

            RowLayout {
                visible: sheet.chrome
                Layout.fillWidth: true
                Layout.margins: 16

                ToolButton {
                    id: more

                    objectName: "lookMoreButton"
                    text: qsTr("More")
                    display: AbstractButton.IconOnly
                    icon.source: "qrc:/symbols/icons/dots-circle-horizontal.svg"
                    onClicked: moreMenu.open()

                    Menu {
                        id: moreMenu

                        y: -implicitHeight

                        MenuItem {
                            objectName: "copyWrenDiagnostics"
                            text: qsTr("Copy Wren Diagnostics")
                            icon.source: "qrc:/symbols/icons/stethoscope.svg"
                            onTriggered: looks.copyDiagnostics()
                        }
                    }
                }

                Item { Layout.fillWidth: true }

                ThemedPrimaryButton {
                    objectName: "doneButton"
                    text: qsTr("Done")
                    isDefault: true
                    onClicked: sheet.done()
                }
            }
        }
    }
}
