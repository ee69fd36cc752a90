/*
 * Carries one send from stored settings to the log. The sender and destination line go to
 * setup.ini first. The mail then goes out through the plain or the login call of the mail library,
 * chosen by whether smtpUser is empty. The outcome, with the library's reason on failure, is
 * logged and turned into the status line's text.
 */
#include "send/send_run.h"

#include "mail/mail.h"
#include "send/send_log.h"
#include "settings/failure_text.h"
#include "settings/settings_file.h"
#include "settings/setup_keys.h"

SendOutcome RunSend(SendJob& job, const RecipientLists& lists, RunProgress& progress) {
    WriteSetupKey(setup_key::kFrom, job.sender);
    WriteSetupKey(setup_key::kTo, job.destinationLine);

    // Clearing before and after the call brackets the only window in which the cancel handler's
    // BInterrupt(1) can stop the library.
    BInterrupt(0);
    progress.WhenCancelled([] { BInterrupt(1); });
    char error[MailSendErrorBytes] = {};
    SendOutcome outcome;
    outcome.sent =
        (job.smtpUser.empty()
             ? BSendMail(job.server.c_str(), job.recipients.c_str(), job.sender.c_str(),
                         job.subject.c_str(), job.body.c_str(), /*extra=*/"", error)
             : BSendMailAuth(job.server.c_str(), job.smtpUser.c_str(), job.smtpPassword.c_str(),
                             job.recipients.c_str(), job.sender.c_str(), job.subject.c_str(),
                             job.body.c_str(), /*extra=*/"", error)) != 0;
    // The handler is unhooked first, so a late cancel cannot raise the interrupt again after it is
    // cleared.
    progress.WhenCancelled({});
    BInterrupt(0);
    // The last byte is forced to zero, so error reads as terminated text even if the library
    // filled the whole buffer.
    error[sizeof error - 1] = '\0';
    job.error = outcome.sent ? "" : error;
    outcome.logged = AppendSendRecord(ModuleFilePath("sendmail.log"), job, lists);
    if (outcome.sent) {
        outcome.status = outcome.logged
                             ? "送信が完了しました。"
                             : "送信が完了しましたが、sendmail.logに記録できませんでした。";
    } else {
        // Japanese first; the library's words after it tell an expert the exact cause.
        const std::string_view explanation = FailureExplanation(job.error);
        outcome.status = "送信ｴﾗｰ(" + (explanation.empty() ? "" : std::string(explanation) + ": ") +
                         job.error + ")";
    }
    return outcome;
}
