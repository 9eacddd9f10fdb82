#include "chat/transcript/TurnRepliesValue.h"

void TurnRepliesValue::registerConversion()
{
    static const bool registered = QMetaType::registerConverter<TurnRepliesValue, QStringList>(&TurnRepliesValue::texts);
    Q_UNUSED(registered);
}
