import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerSetup
import Vantle.ServerAccess

// How to let SSH in on the machine being added, while the wizard keeps checking; it goes on by
// itself once SSH answers.
Popup {
    id: sheet

    property RemoteLoginGuideModel guide

    objectName: "remoteLoginGuide"
    anchors.centerIn: Overlay.overlay
    modal: true
    padding: 0
    closePolicy: Popup.CloseOnEscape
    visible: guide !== null
    onClosed: if (guide) guide.cancel()

    contentItem: SheetChrome {
        title: sheet.guide ? sheet.guide.title : ""
        sheetWidth: 460
        minimumHeight: 260

        ColumnLayout {
            spacing: 12

            Label {
                Layout.fillWidth: true
                Layout.margins: 12
                text: sheet.guide ? sheet.guide.intro : ""
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
            }

            FormSection {
                Layout.leftMargin: 12
                Layout.rightMargin: 12

                Repeater {
                    model: sheet.guide ? sheet.guide.steps : []

                    delegate: Label {
                        required property string modelData
                        required property int index

                        Layout.fillWidth: true
                        text: (index + 1) + ". " + modelData
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                    }
                }
            }

            RowLayout {
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                spacing: 8

                BusyIndicator {
                    implicitWidth: 18
                    implicitHeight: 18
                    running: sheet.guide !== null && !sheet.guide.ready
                    visible: running
                }
                SymbolLabel {
                    visible: sheet.guide !== null && sheet.guide.ready
                    title: ""
                    systemImage: "checkmark.circle.fill"
                    color: "#2f9e44"
                }
                Label {
                    objectName: "guideStatus"
                    Layout.fillWidth: true
                    text: sheet.guide ? sheet.guide.status : ""
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }
            }

            RowLayout {
                Layout.margins: 12
                Item {
                    Layout.fillWidth: true
                }
                Button {
                    text: qsTr("Cancel")
                    onClicked: sheet.close()
                }
            }
        }
    }
}
