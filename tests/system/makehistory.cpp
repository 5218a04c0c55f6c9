// Writes a history file for the program to start from: makehistory FILE DAYS_AGO MAC IP [MAC IP]...
#include <cstdio>
#include <cstdlib>
#include <string>

#include "datafile.h"
#include "datetime.h"
#include "maclist.h"

int main(int argc, char* argv[])
{
    if (argc < 5 || argc % 2 == 0) {
        std::fprintf(stderr, "usage: makehistory FILE DAYS_AGO MAC IP [MAC IP]...\n");
        return 2;
    }
    const double time = brellion::Now() - std::atof(argv[2]);
    brellion::TMACList history;
    for (int i = 3; i + 1 < argc; i += 2) {
        std::string ip = argv[i + 1];
        ip.resize(15, ' ');
        history.Add(argv[i], {brellion::IPText(ip), time});
    }
    brellion::TDataFile(argv[1]).SaveData(history);
    return 0;
}
