/*
 * Creates the system dictation with the bar as its parent, so it is deleted with the bar; other
 * objects are ignored.
 */
#include "chat/composer/views/ComposerDictation.h"

#include "chat/composer/ComposerBar.h"
#include "chat/composer/Dictation.h"

void ComposerDictation::install(QObject *bar)
{
    install(qobject_cast<ComposerBar *>(bar));
}

void ComposerDictation::install(ComposerBar *bar)
{
    if (!bar || bar->speech().dictation())
        return;
    bar->speech().setDictation(new Dictation(Dictation::Services::system(), bar));
}
