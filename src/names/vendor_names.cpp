// SPDX-License-Identifier: GPL-2.0-or-later
// Copyright The Busroll authors
// The vendor-name table and the text of an ID that it lacks.
#include "names/vendor_names.h"

#include "names/sorted_table.h"
#include "text/text_output.h"

namespace {

// Turns a PCI vendor ID into text to print. ID 0 gives a fixed text; any other ID is sought in the
// sorted table by binary search, then in the short list of longer names, and one found in neither
// is formatted in hexadecimal. Names from the tables are constant data and stay valid for the
// whole run, while formatted texts live in a shared ring of buffers that later calls overwrite, so
// a caller that needs one for longer must copy it.
const char kNoVendor[] = "   ***   ";

// " (hhhh)  " and its NUL. The texts of unlisted IDs come from a small
// ring, so the texts of the last few calls stay intact together (the
// vendor line holds two).
constexpr uint16_t kUnlistedTextSize = 10;
// The promise in the header, that the next three unlisted IDs leave a text intact, needs at least
// four buffers here.
constexpr uint16_t kUnlistedTextCount = 4;
char unlistedTexts[kUnlistedTextCount][kUnlistedTextSize];
// The buffer that the next unlisted ID will take, kept between calls and always 0 to 3.
uint16_t nextUnlistedText = 0;

// Nothing remembers which ID a buffer holds, so the same unlisted ID asked for twice takes two
// buffers.
const char* UnlistedVendorText(uint16_t vendorId) {
    char* text = unlistedTexts[nextUnlistedText];
    // Moves on at every call and wraps at the end: the calls take buffers 0, 1, 2, 3 and then 0
    // again, so the fifth text replaces the first.
    nextUnlistedText = static_cast<uint16_t>((nextUnlistedText + 1) % kUnlistedTextCount);
    // Four digits with leading zeros keep the width fixed: 1Fh becomes " (001F)  ", nine
    // characters like the names in the main table, and the NUL fills the tenth byte. A longer
    // format needs a larger kUnlistedTextSize.
    FormatText(text, kUnlistedTextSize, " (%4.4X)  ", vendorId);
    return text;
}

}  // namespace

// The names are spelled as the program has always printed them, odd
// spellings included ("Samsumg", "Mitsbishi"): users' scripts match these
// texts, so they are kept as they are.
const VendorNameEntry kVendorNameTable[kShortVendorNameCount] = {
    {0x045E, "Microsoft"}, {0x046D, "Logitech "}, {0x05AC, "Apple    "}, {0x0925, "VIA      "},
    {0x0A5C, "Broadcom "}, {0x0AC8, "ASUSTeK  "}, {0x0B49, "ASCII    "}, {0x0C45, "Microdia "},
    {0x0E11, "Compaq   "}, {0x1000, "SYMBIOS  "}, {0x1001, "Kolter   "}, {0x1002, "ATI      "},
    {0x1004, "VLSI tech"}, {0x1008, "EPSON    "}, {0x100B, "N.S.     "}, {0x100C, "TSENG    "},
    {0x100E, "Weitek   "}, {0x1011, "DEC      "}, {0x1013, "Cirrus L "}, {0x1014, "IBM      "},
    {0x1015, "LSIlogic "}, {0x1018, "UNISYS   "}, {0x1019, "Elite ECS"}, {0x101A, "AT&T/ NCR"},
    {0x101C, "Western D"}, {0x101E, "AMT      "}, {0x1020, "Hitachi  "}, {0x1021, " < OKI > "},
    {0x1022, "AMD      "}, {0x1023, "Trident  "}, {0x1025, "ACER Inc "}, {0x1028, "DELL     "},
    {0x102B, "MATROX   "}, {0x102C, "Chips& T."}, {0x102E, "OLIVETTI "}, {0x102F, "Toshiba  "},
    {0x1033, "NEC      "}, {0x1036, "Future DM"}, {0x1037, "Hitachi  "}, {0x1039, "SiS      "},
    {0x103A, "EPSON    "}, {0x103C, "Hulett P."}, {0x1043, "ASUSTeK  "}, {0x1045, "OPTi     "},
    {0x1048, "ELSA   AG"}, {0x104A, "ST micro "}, {0x104B, "Mylex/BL."}, {0x104C, "Texas Ins"},
    {0x104D, " [ SONY ]"}, {0x104E, "Oak Tech "}, {0x1050, "Winbond  "}, {0x1055, " S.M.C   "},
    {0x1057, "Motorola "}, {0x105A, "Promise  "}, {0x105B, "FOXCONN  "}, {0x105D, "Number9  "},
    {0x1060, "UMC      "}, {0x1067, "Mitsbishi"}, {0x106B, "Apple    "}, {0x106E, "DFI  Inc."},
    {0x1073, "YAMAHA   "}, {0x1077, "Q-LOGIC. "}, {0x1078, "Cyrix    "}, {0x1079, "Toshiba  "},
    {0x107F, "WinFast  "}, {0x1080, "Cypress  "}, {0x108E, "SUN m.s. "}, {0x1091, "Intergraf"},
    {0x1092, "Diamond  "}, {0x1095, "SiImg/CMD"}, {0x1099, "Samsumg  "}, {0x109A, "Packard B"},
    {0x109E, "BrookTree"}, {0x109F, "TRIGEM   "}, {0x10A9, "Si Grafx "}, {0x10B5, "PLX Tech "},
    {0x10B7, "3COM     "}, {0x10B9, "ALi(ACER)"}, {0x10BA, "Mitsbishi"}, {0x10C1, "ICM      "},
    {0x10C8, "Neomagic "}, {0x10CA, "FujitsuPC"}, {0x10CD, "Advansys "}, {0x10CF, "Fujitsu  "},
    {0x10D0, "FUJITSU  "}, {0x10DA, "Compaq   "}, {0x10DE, "nVIDIA   "}, {0x10E1, "TEKRAM   "},
    {0x10E9, "ALPSdenki"}, {0x10EC, "RealTEK  "}, {0x10ED, "ASCII    "}, {0x10EE, "XILINX   "},
    {0x10F1, "TYAN Comp"}, {0x10F5, "N.K.K.   "}, {0x10F6, "Creative "}, {0x10F7, "Panasonic"},
    {0x10FA, "Truevisio"}, {0x10FB, "Thesys ME"}, {0x10FC, "I-O DATA "}, {0x10FD, "SOYO comp"},
    {0x1101, "Initio   "}, {0x1102, "Creative "}, {0x1103, "HighPoint"}, {0x1106, "VIA      "},
    {0x110A, "SIEMENS  "}, {0x110B, "Chromatic"}, {0x1112, "Osicom   "}, {0x1113, "Accton   "},
    {0x1114, "ATMEL    "}, {0x1116, "DataTrans"}, {0x1119, "ICPvortex"}, {0x111D, "IDT      "},
    {0x1131, "Philips  "}, {0x1135, "FujiXEROX"}, {0x1137, "Cisco Sys"}, {0x1145, "WorkBit  "},
    {0x1148, "Marvell  "}, {0x114B, "CANOPUS  "}, {0x114E, "Nikon sys"}, {0x114F, "DIGI     "},
    {0x1154, "Melco INC"}, {0x1155, "Pine Tech"}, {0x115D, "Xircom   "}, {0x115F, "MAXTOR   "},
    {0x1166, "RCC/SvWks"}, {0x1172, "ALTERA   "}, {0x1173, "Adobe Sys"}, {0x1179, "Toshiba  "},
    {0x117B, "LG Electr"}, {0x1180, "RICOH    "}, {0x1186, "D-LINK   "}, {0x1189, "Panasonic"},
    {0x1191, "Acard    "}, {0x1195, "RATOC    "}, {0x119E, "FujitsuPC"}, {0x11AB, "Marvell  "},
    {0x11AD, "LITE-ON  "}, {0x11B0, "QuickLog."}, {0x11B7, "Motorola "}, {0x11C0, "Hulett P."},
    {0x11C1, "Agere sys"}, {0x11C3, "NEC      "}, {0x11D4, "A.Devices"}, {0x11DA, "NOVELL   "},
    {0x11F8, "PMCsierra"}, {0x121A, "3Dfx     "}, {0x1250, "Hitachi  "}, {0x1259, "AlliedTel"},
    {0x125D, "ESS      "}, {0x126A, "Lexmark  "}, {0x1274, "ENSONIQ  "}, {0x1279, "Transmeta"},
    {0x127A, "Rockwell "}, {0x127F, "Fuji FILM"}, {0x1283, "ITE      "}, {0x1297, "Shuttle  "},
    {0x12B9, "3COM     "}, {0x12BF, "Fuji FILM"}, {0x12D2, "nVIDIA   "}, {0x12D8, "Pericom  "},
    {0x12E1, "Nintendo "}, {0x12EE, "Orange mi"}, {0x1344, "Micron   "}, {0x1379, "Asahi-Kas"},
    {0x1385, "Netgear  "}, {0x13AD, "Nexus Inc"}, {0x13BA, "Oxford   "}, {0x13BD, "SHARP    "},
    {0x13C7, "Blue Chip"}, {0x13CA, "Iomega   "}, {0x13F6, "C-Media  "}, {0x13FE, "AdvanTech"},
    {0x1407, "LAVA comp"}, {0x1414, "Microsoft"}, {0x1415, "Oxford   "}, {0x1458, "GIGABYTE "},
    {0x1462, "MSI      "}, {0x148B, "INNOMEDIA"}, {0x14C0, "COMPAL   "}, {0x14E4, "Broadcom "},
    {0x14F1, "Conexant "}, {0x1500, "DELTA    "}, {0x1524, "ENE      "}, {0x1529, "AMS      "},
    {0x1546, "IOI tech."}, {0x155A, "INNOMEDIA"}, {0x1599, "DELTA    "}, {0x15AD, "VMware   "},
    {0x15BD, "DFI  Inc."}, {0x15D1, "Infineon "}, {0x15D4, "Iwill    "}, {0x15D7, "Rockwell "},
    {0x15DD, "SIGMATEL "}, {0x163C, "Intel    "}, {0x166D, "Broadcom "}, {0x167E, "LYCOM    "},
    {0x1682, "Pine Tech"}, {0x168C, "Atheros  "}, {0x1695, "EPoX comp"}, {0x16F3, "Jetway   "},
    {0x1734, "Fjt-Sieme"}, {0x174B, "Sapphire "}, {0x17AA, "Lenovo CN"}, {0x1849, "Asrock   "},
    {0x18B8, "Info-Tek "}, {0x18CA, "XGI      "}, {0x1969, "Atheros  "}, {0x197B, "jMicron  "},
    {0x1B21, "ASMedia  "}, {0x1B4B, "Marvell  "}, {0x1B6F, "EtronTech"}, {0x1DE1, "TEKRAM   "},
    {0x2098, "USB2-PCI4"}, {0x3388, "HiNT     "}, {0x3D3D, "3D-Labs. "}, {0x4005, "AVANCE   "},
    {0x4144, "AlphaData"}, {0x4348, "USB2-PCI4"}, {0x4680, "UMAX Com "}, {0x5145, "ENSONIQ  "},
    {0x5333, "S3       "}, {0x8086, "Intel    "}, {0x8800, "TRIGEM   "}, {0x8988, "Lucient  "},
    {0x8989, "Sil.IMAGE"}, {0x9004, "Adaptec  "}, {0x9005, "Adaptec 2"}, {0x9710, "MOSCHIP  "},
    {0xA0A0, "AOPEN    "}, {0xA200, "NEC (HE) "}, {0xA259, "Hulett P."}, {0xA25B, "Hulett P."},
    {0xA304, " [ SONY ]"}, {0xE000, "Winbond  "}, {0xEACE, "Endace   "}, {0xFEDA, "Broadcom "},
    {0xFFFE, "VMware   "},
};

// These names have 10 and 12 characters, so with their NUL they do not fit the ten-byte field of
// VendorNameEntry and are held by pointer instead. An ID listed here must stay out of the main
// table, which is searched first and would hide this entry.
const LongVendorNameEntry kLongVendorNames[kLongVendorNameCount] = {
    {0x1105, "Sigma Dsn."},
    {0x12C4, "mConnectTech"},
};

namespace {

// Compares the entries one by one, so this search does not depend on their order. Null tells
// VendorName that the ID is in neither table.
const char* LongVendorName(uint16_t vendorId) {
    for (const LongVendorNameEntry& entry : kLongVendorNames) {
        if (entry.vendorId == vendorId) {
            return entry.name;
        }
    }
    return nullptr;
}

}  // namespace

// The result is never null. For example, 8086h is found by the binary search; 1105h falls between
// 1103h and 1106h there, misses, and is found among the long names; 1234h is in neither table and
// becomes " (1234)  ".
const char* VendorName(uint16_t vendorId) {
    // Neither table lists 0, so without this test it would be printed as " (0000)  " and use up a
    // ring buffer.
    if (vendorId == 0) {
        return kNoVendor;
    }
    // The search halves the range by comparing IDs, so a new entry must go in at its place in
    // ascending order. One out of order can make listed IDs look missing, and they would then be
    // printed as numbers.
    const char* name = FindSortedName(kVendorNameTable, kShortVendorNameCount,
                                      &VendorNameEntry::vendorId, vendorId);
    if (name == nullptr) {
        name = LongVendorName(vendorId);
    }
    // The formatter runs only when both searches have failed, so listed IDs take no ring buffer
    // and do not shorten the life of earlier texts.
    return name != nullptr ? name : UnlistedVendorText(vendorId);
}
