import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// What a custom provider reports for one account: its use with a bar (or only when it was read),
// then the spending per key and per model. `account` is the model's provider account.
ColumnLayout {
    id: root

    property var account: ({})

    spacing: 8

    ColumnLayout {
        Layout.fillWidth: true
        Layout.topMargin: 2
        Layout.bottomMargin: 2
        visible: root.account.bar !== undefined
        spacing: 6

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: root.account.title || ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                color: Env.colors.text
            }

            Label {
                text: root.account.percent || ""
                textFormat: Text.PlainText
                color: Env.colors.text
            }
        }

        PlanLimitBar {
            Layout.fillWidth: true
            bar: root.account.bar || ({share: 0, fill: "accent"})
        }

        Repeater {
            model: root.account.captions || []

            delegate: Label {
                required property string modelData

                Layout.fillWidth: true
                text: modelData
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                font.pixelSize: 11
                color: Env.colors.secondaryText
            }
        }
    }

    Label {
        Layout.fillWidth: true
        visible: text.length > 0
        text: root.account.asOf || ""
        textFormat: Text.PlainText
        font.pixelSize: 11
        color: Env.colors.secondaryText
    }

    Repeater {
        model: root.account.keys || []

        delegate: ColumnLayout {
            id: key

            required property var modelData

            Layout.fillWidth: true
            spacing: 8

            Label {
                Layout.fillWidth: true
                text: key.modelData.line
                textFormat: Text.PlainText
                wrapMode: Text.Wrap
                color: Env.colors.text
            }

            Repeater {
                model: key.modelData.models

                delegate: RowLayout {
                    required property var modelData

                    Layout.fillWidth: true
                    spacing: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 2

                        Label {
                            Layout.fillWidth: true
                            text: modelData.name
                            textFormat: Text.PlainText
                            elide: Text.ElideMiddle
                            color: Env.colors.text
                        }

                        Label {
                            visible: text.length > 0
                            text: modelData.requests
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            color: Env.colors.secondaryText
                        }
                    }

                    Label {
                        Layout.leftMargin: 8
                        Layout.alignment: Qt.AlignTop
                        visible: text.length > 0
                        text: modelData.amount
                        textFormat: Text.PlainText
                        color: Env.colors.text
                    }
                }
            }
        }
    }
}
