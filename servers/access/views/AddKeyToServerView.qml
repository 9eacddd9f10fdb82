import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.ServerAccess

// The sheet that adds one of the user's keys to a server: the keys not in the login's file yet,
// each with "Install".
SheetChrome {
    id: chrome

    required property AddKeyToServerModel sheet

    title: sheet.title
    sheetWidth: 520
    minimumHeight: 420
    fillsHeight: true

    ColumnLayout {
        spacing: 0

        ThemedForm {
            Layout.fillWidth: true
            Layout.fillHeight: true

            FormSection {
                Layout.margins: 12
                footer: chrome.sheet.footer

                Label {
                    objectName: "allInstalled"
                    Layout.fillWidth: true
                    visible: chrome.sheet.keys.length === 0
                    text: chrome.sheet.emptyText
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    color: Env.colors.secondaryText
                }

                Repeater {
                    model: chrome.sheet.keys

                    delegate: RowLayout {
                        id: key

                        required property var modelData

                        Layout.fillWidth: true
                        spacing: 8

                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 2
                            SymbolLabel {
                                title: key.modelData.name
                                systemImage: "key.fill"
                                color: Env.colors.text
                            }
                            Label {
                                text: key.modelData.type
                                textFormat: Text.PlainText
                                font.pixelSize: 11
                                color: Env.colors.secondaryText
                            }
                        }

                        BusyIndicator {
                            implicitWidth: 18
                            implicitHeight: 18
                            visible: chrome.sheet.working === key.modelData.fingerprint
                            running: visible
                        }

                        Button {
                            objectName: "install"
                            visible: chrome.sheet.working !== key.modelData.fingerprint
                            text: qsTr("Install")
                            enabled: chrome.sheet.working.length === 0
                            onClicked: chrome.sheet.install(key.modelData.fingerprint)
                        }
                    }
                }
            }

            FormSection {
                Layout.leftMargin: 12
                Layout.rightMargin: 12
                visible: chrome.sheet.problem.length > 0

                ProblemLabel {
                    text: chrome.sheet.problem
                    warning: false
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.margins: 12

            Item {
                Layout.fillWidth: true
            }
            Button {
                objectName: "cancel"
                text: qsTr("Cancel")
                onClicked: chrome.sheet.cancel()
            }
        }
    }
}
