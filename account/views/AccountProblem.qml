import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// The section of a sheet that shows its last failure in red; absent while there is none.
FormSection {
    id: section

    property string text
    property color color: Env.colors.red

    visible: text.length > 0

    AccountNote {
        objectName: "problem"
        text: section.text
        color: section.color
    }
}
