#include "UserRecord.h"

void CopyContactRemark(ContactRemarkRecord* dst, const ContactRemarkRecord* src)
{
    if (dst == nullptr || src == nullptr)
        return;
    *dst = *src;
}

void BuildUserInfoBlock(UserInfoBlock* out, const UserRecord* record, std::string_view pageAddress)
{
    if (out == nullptr || record == nullptr)
        return;
    *out = UserInfoBlock{};
    out->uid = record->uid;

    UserInfoProfile& p = out->profile;
    p.gender = record->gender;
    SetRecordText(p.birth, RecordText(record->birth));
    SetRecordText(p.nick, RecordText(record->nick));
    p.portrait = record->portrait;
    p.country = record->country;
    p.province = record->province;
    SetRecordText(p.city, RecordText(record->city));
    SetRecordText(p.group, RecordText(record->group));
    SetRecordText(p.status, RecordText(record->status));
    SetRecordText(p.name, RecordText(record->name));
    SetRecordText(p.phone, RecordText(record->phone));
    SetRecordText(p.mobile, RecordText(record->mobile));
    SetRecordText(p.email, RecordText(record->email));
    SetRecordText(p.address, RecordText(record->address));
    SetRecordText(p.homepage, RecordText(record->homepage));
    SetRecordText(p.intro, RecordText(record->intro));
    p.profes = record->profes;
    p.constell = record->constell;
    p.marry = record->marry;
    p.blood = record->blood;
    p.netsec = record->netsec;
    p.infosec = record->infosec;
    SetRecordText(p.clientVersion, RecordText(record->clientVersion));
    p.udpDirect = record->udpDirect;
    p.udpIp = record->udpIp;
    p.udpPort = record->udpPort;
    SetRecordText(p.company, RecordText(record->company));
    p.utype = record->utype;
    SetRecordText(p.signName, RecordText(record->signName));
    SetRecordText(p.signContent, RecordText(record->signContent));
    SetRecordText(p.loginTime, RecordText(record->loginTime));
    p.isGSF = record->isGSF;
    p.maxGSF = record->maxGSF;
    p.isGSM = record->isGSM;
    p.maxGSM = record->maxGSM;

    out->uid2 = record->uid;
    SetRecordText(out->nick, RecordText(record->nick));
    SetRecordText(out->signName, RecordText(record->signName));
    SetRecordText(out->signContent, RecordText(record->signContent));
    SetRecordText(out->pageAddress, pageAddress);
}

std::string GetUserDisplayName(const UserRecord* record)
{
    if (record == nullptr)
        return {};
    if (record->remark != nullptr && record->remark->name[0] != '\0')
        return std::string(RecordText(record->remark->name));
    if (record->signName[0] != '\0')
        return std::string(RecordText(record->signName));
    if (record->nick[0] != '\0')
        return std::string(RecordText(record->nick));
    return std::to_string(record->uid);
}

std::size_t GetUserDisplayName(const UserRecord* record, char* out, std::size_t outSize)
{
    return GbkSafeCopy(out, outSize, GetUserDisplayName(record));
}
