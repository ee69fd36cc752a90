// The mail library's two calls from the command line, so that tests on the Linux side, where
// the mail servers run, can drive the Windows build under Wine:
//   mail_call send SERVER USER PASSWORD
//   mail_call fetch SERVER USER PASSWORD FOLDER
// The result goes on the first line of the output, the error text on the second.
#include <cstdio>
#include <cstring>
#include <string>

#include "mail_client.h"
#include "transport/mail.h"

int main(int argc, char** argv) {
    int result = 0;
    char error[MailSendErrorBytes > MailErrorBytes ? MailSendErrorBytes : MailErrorBytes] = "";
    if (argc == 5 && std::strcmp(argv[1], "send") == 0) {
        result = BSendMailAuth(argv[2], argv[3], argv[4], mailclient::kTo, mailclient::kFrom,
                               mailclient::kSubject, mailclient::kBody, "", error);
    } else if (argc == 6 && std::strcmp(argv[1], "fetch") == 0) {
        MailArray array{};
        result = BPOP3(argv[2], argv[3], argv[4], "SAVE 1", argv[5], &array, error);
        BFreeArray(&array);
    } else {
        std::fputs("usage: mail_call send SERVER USER PASSWORD | fetch SERVER USER PASSWORD DIR\n",
                   stderr);
        return 2;
    }
    std::printf("%d\n%s\n", result, error);
    return 0;
}
