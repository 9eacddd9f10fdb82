/*
 * Finds a uid's name, home and shell by splitting passwd text at its colons, then fills the gaps
 * for the running process from the environment. current() hands the text of /etc/passwd to
 * fromPasswd() and takes a text field left empty as the cue for a fallback, so neither an
 * unreadable file nor a missing entry is an error.
 */
#include "common/Account.h"

#include "common/Files.h"

#include <cstdlib>
#include <sstream>
#include <vector>

#include <unistd.h>

Account Account::fromPasswd(const std::string &passwdText, unsigned uid)
{
    Account account;
    account.uid = uid;
    std::istringstream lines(passwdText);
    std::string line;
    while (std::getline(lines, line)) {
        std::vector<std::string> fields;
        size_t start = 0;
        for (;;) {
            const size_t colon = line.find(':', start);
            fields.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
            if (colon == std::string::npos)
                break;
            start = colon + 1;
        }
        // Counted from 0, the uid is field 2, the home folder 5 and the shell 6; a line too short
        // to have them all is passed over.
        if (fields.size() < 7 || fields[2] != std::to_string(uid))
            continue;
        account.name = fields[0];
        account.home = fields[5];
        account.shell = fields[6];
        break;
    }
    return account;
}

Account Account::current()
{
    const unsigned uid = ::getuid();
    Account account = fromPasswd(readFile("/etc/passwd").value_or(std::string()), uid);
    if (const char *home = std::getenv("HOME"); home && home[0] == '/')
        account.home = home;
    if (account.home.empty())
        account.home = "/";
    if (account.shell.empty()) {
        const char *shell = std::getenv("SHELL");
        account.shell = shell && shell[0] == '/' ? shell : "/bin/sh";
    }
    if (account.name.empty()) {
        const char *user = std::getenv("USER");
        account.name = user ? user : std::to_string(uid);
    }
    return account;
}
