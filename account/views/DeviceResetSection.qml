import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui
import Vantle.Account

// Test builds only: "Reset Vantle on This Computer…", asked first; the reset ends by quitting.
FormSection {
    id: section

    readonly property alias model: reset

    visible: reset.offered

    DeviceResetModel {
        id: reset
    }

    Button {
        objectName: "resetDevice"
        flat: true
        enabled: !reset.resetting
        palette.buttonText: Env.colors.red
        contentItem: SymbolLabel {
            systemImage: "arrow.counterclockwise"
            title: reset.buttonTitle
            color: Env.colors.red
        }
        Accessible.name: reset.buttonTitle
        onClicked: question.open()
    }

    AppDialog {
        id: question

        objectName: "resetQuestion"
        title: reset.questionTitle
        width: 400

        Label {
            width: parent.width
            text: reset.questionMessage
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
        }

        footer: DialogButtonBox {
            Button {
                objectName: "cancelReset"
                text: qsTr("Cancel")
                DialogButtonBox.buttonRole: DialogButtonBox.RejectRole
            }

            Button {
                objectName: "confirmReset"
                text: qsTr("Reset")
                palette.buttonText: Env.colors.red
                DialogButtonBox.buttonRole: DialogButtonBox.AcceptRole
                onClicked: {
                    question.close()
                    reset.reset()
                }
            }
        }
    }
}
