// The mail library's two calls from the command line, so that tests and benchmarks on the
// Linux side, where the mail servers run, can drive the Windows build under Wine:
//   mail_call send SERVER USER PASSWORD
//   mail_call fetch SERVER USER PASSWORD FOLDER [LAST]   (messages 1..LAST, one session)
// Prints the result, the error text and the seconds spent in the calls, one line each.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "mail/mail.h"
#include "mail_client.h"

int main(int argc, char** argv) {
    int result = 0;
    char error[MailSendErrorBytes > MailErrorBytes ? MailSendErrorBytes : MailErrorBytes] = "";
    const ULONGLONG start = GetTickCount64();
    if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
        result = BSendMailAuth(argv[2], argv[3], argv[4], mailclient::kTo, mailclient::kFrom,
                               mailclient::kSubject, mailclient::kBody, "", error);
    } else if ((argc == 6 || argc == 7) && std::strcmp(argv[1], "fetch") == 0) {
        const int last = argc == 7 ? std::atoi(argv[6]) : 1;
        MailArray array{};
        for (int n = 1; n <= last && (n == 1 || result > 0); ++n) {
            const std::string command = "SAVE " + std::to_string(n);
            result = BPOP3(argv[2], argv[3], argv[4], command.c_str(), argv[5], &array, error);
        }
        BFreeArray(&array);
    } else {
        std::fputs(
            "usage: mail_call send SERVER USER PASSWORD |"
            " fetch SERVER USER PASSWORD DIR [LAST]\n",
            stderr);
        return 2;
    }
    std::printf("%d\n%s\n%.3f\n", result, error, (GetTickCount64() - start) / 1000.0);
    return 0;
}
