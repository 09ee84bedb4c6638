/*
 * Builds contact, message and call-record files from three counts: vCard text, an XML message list
 * and a one-line JSON array. Every name, number and timestamp is computed from the record's index
 * alone, so the same counts always give the same bytes. The three PhoneData members then map an
 * item bit (1, 2, 4) to its file, its record count or its extension.
 */
#include "PhoneData.h"

#include <cstdio>

namespace testpeers {

namespace {

const char* const kFamilyNames[] = {"王", "李", "张", "刘", "陈", "杨", "黄", "赵", "吴", "周"};
const char* const kGivenNames[] = {"伟", "芳", "娜", "秀英", "敏", "静", "丽", "强", "磊", "军", "洋", "勇"};
const char* const kTexts[] = {"今晚一起吃饭吗？", "收到，谢谢！", "会议改到下午三点。", "快递已放门口。",
                              "生日快乐！🎂", "OK"};

// The family name cycles every index and the given name every ten indices over its twelve entries,
// giving 120 distinct names; from index 120 on, the quotient i/120 is appended. For example, i=125
// takes family entry 5, given entry 0 and the suffix "1".
std::string Name(int i) {
    return std::string(kFamilyNames[i % 10]) + kGivenNames[(i / 10) % 12] + (i >= 120 ? std::to_string(i / 120) : "");
}

// The number is "138" followed by eight zero-padded digits of (i*7919) mod 100000000. For example,
// i=1 gives "13800007919".
std::string Number(int i) {
    char text[16];
    std::snprintf(text, sizeof text, "138%08d", (i * 7919) % 100000000);
    return text;
}

}  // namespace

// Any bit other than 1 or 2 selects the call records, and so does 4.
const std::string& PhoneData::FileOf(int bit) const { return bit == 1 ? vcf : bit == 2 ? xml : vcl; }

int PhoneData::CountOf(int bit) const { return bit == 1 ? contacts : bit == 2 ? messages : calls; }

const char* PhoneData::ExtensionOf(int bit) { return bit == 1 ? "vcf" : bit == 2 ? "xml" : "vcl"; }

// Messages reuse 97 numbers, are one minute apart and alternate type 1 and 2. Calls reuse 53
// numbers and names, are one hour apart, and take type i%3+1 and duration i*13%600. For example,
// call 2 has type 3 and duration 26.
PhoneData MakePhoneData(int contacts, int messages, int calls) {
    PhoneData data;
    data.contacts = contacts;
    data.messages = messages;
    data.calls = calls;
    for (int i = 0; i < contacts; ++i)
        data.vcf += "BEGIN:VCARD\r\nVERSION:3.0\r\nFN:" + Name(i) + "\r\nTEL;TYPE=CELL:" + Number(i) + "\r\nEND:VCARD\r\n";
    data.xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<smses count=\"" + std::to_string(messages) + "\">\n";
    for (int i = 0; i < messages; ++i)
        data.xml += "<sms address=\"" + Number(i % 97) + "\" date=\"" + std::to_string(1449446400000LL + i * 60000LL) +
                    "\" type=\"" + std::to_string(1 + i % 2) + "\" body=\"" + kTexts[i % 6] + "\" />\n";
    data.xml += "</smses>\n";
    // The call records file is one line: a JSON array, one object per record.
    data.vcl = "[";
    // Only the first record has no leading comma, so the records join into a valid array even when
    // there are none.
    for (int i = 0; i < calls; ++i)
        data.vcl += std::string(i ? "," : "") + "{\"number\":\"" + Number(i % 53) + "\",\"name\":\"" + Name(i % 53) +
                    "\",\"date\":" + std::to_string(1449446400000LL + i * 3600000LL) + ",\"type\":" +
                    std::to_string(i % 3 + 1) + ",\"duration\":" + std::to_string(i * 13 % 600) + "}";
    data.vcl += "]\n";
    return data;
}

}  // namespace testpeers
