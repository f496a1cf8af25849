# chaffsift at delivery, run by Dovecot's LMTP or LDA before each user's own
# script (sieve_before). The message goes through chaffsift-filter and comes
# back with the verdict in its header; junk is filed into the junk folder,
# undecided messages into the folder set below, and mail goes on to the
# user's script and the inbox with the two header lines added. Dovecot runs
# the user's script only after a script that kept the message, so filed
# messages do not reach it.
# A global script: compile it with `sievec` after each change, since the
# mail users may not write its compiled form beside it.

require ["vnd.dovecot.filter", "fileinto", "mailbox", "variables"];

# The folder for junk; the IMAPSieve settings learn from moves into it
# (imapsieve_mailbox1_name), so both must name the same folder.
set "junk" "Junk";
# The folder for undecided messages; "INBOX" leaves them to the user's
# script and the inbox. Undecided needs --threshmail below the junk
# threshold in chaffsift.conf.
set "unsure" "INBOX";

# `filter` as a test is true only when chaffsift-filter gave a verdict. When
# it failed, the message is unchanged and the header lines it may carry are
# the sender's: nothing is filed on them, and the message goes on to the
# inbox.
if filter "chaffsift-filter" {
  if header :is "X-Chaffsift-Classification" "Junk" {
    fileinto :create "${junk}";
  }
  if allof (header :is "X-Chaffsift-Classification" "Indeterminate",
            not string :is "${unsure}" "INBOX") {
    fileinto :create "${unsure}";
  }
}
