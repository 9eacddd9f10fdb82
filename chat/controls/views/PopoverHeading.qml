import QtQuick
import QtQuick.Controls
import Vantle.Ui

// The small heading over a popover's rows, shown as it is given.
Label {
    leftPadding: 8
    rightPadding: 8
    topPadding: 4
    textFormat: Text.PlainText
    font.pixelSize: 11
    font.weight: Font.DemiBold
    color: Env.colors.secondaryText
}
