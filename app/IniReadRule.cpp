#include "IniReadRule.h"

IniToRead ChooseIniToRead(const IniReadFacts& facts) {
    if (facts.storedIsBesideExe || facts.installed || facts.storedExists ||
        !facts.besideIsRegularFile) {
        return IniToRead::Stored;
    }
    return IniToRead::BesideExe;
}
