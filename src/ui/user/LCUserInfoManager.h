#pragma once
// The user's local identity: an id made once per installation, and a nickname the user
// chooses once. Both are kept in the user defaults in the Library root ("lc_userId",
// "lc_nickName"), where the phone kept them in its key chain.
//
// Main thread only.

#include <QString>

namespace fnd {
class UserDefaults;
}

class LCUserInfoManager
{
public:
    static LCUserInfoManager &sharedInstance();
    explicit LCUserInfoManager(fnd::UserDefaults &defaults);

    // The stored id; the first call makes it (MD5 of the current time) and stores it.
    QString lcUserId();
    // Null until chosen; read once and kept.
    QString lcNickName();
    void setLcNickName(const QString &name);

    // Asks for a nickname; a refused entry shows why and asks again. An accepted one is
    // stored and announced as "dNotify_CreateNickName".
    void showCreateNickNameAlert();
    // Why an entry cannot be the nickname ("不能包含特殊字符", "昵称太短了", "昵称太长了"),
    // null when it can.
    static QString nickNameRefusal(const QString &entry);
    // The text without the listed symbols at its ends and without pictographs and symbols.
    static QString removeEmojiAndSpecialCharacters(const QString &text);

private:
    void saveNickName(const QString &entry);

    fnd::UserDefaults &m_defaults;
    QString m_userId;
    QString m_nickName;
    bool m_nickNameRead = false;
};
