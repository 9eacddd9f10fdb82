/*
 * Compares each path with the one before it, remembering even unusable paths, so recovery shows.
 */
#include "helpers/tunnel/words/PathWatch.h"

bool PathWatch::update(const NetworkPath &path)
{
    const std::optional<NetworkPath> previous = m_previous;
    m_previous = path;
    if (!previous || !path.satisfied)
        return false;
    return !previous->satisfied || previous->interfaces != path.interfaces;
}
