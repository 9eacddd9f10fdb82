import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import Vantle.Ui

// A scrolling form of rows on the theme's canvas.
ScrollView {
    id: form

    default property alias rows: column.data

    contentWidth: availableWidth
    background: CanvasBackground {}

    ColumnLayout {
        id: column

        width: form.availableWidth
        spacing: 12
    }
}
