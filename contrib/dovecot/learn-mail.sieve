# IMAPSieve, run when a message is copied or moved out of Junk into another
# folder (imapsieve_mailbox2_*): its junk training is taken back and it is
# learned as mail. A move to Trash says nothing about the message, and
# teaches nothing. :copy leaves the message where the user put it; a failed
# training is logged and the move stands.

require ["vnd.dovecot.pipe", "copy", "environment", "imapsieve", "variables"];

if environment :matches "imap.mailbox" "*" {
  set "mailbox" "${1}";
}
if string :is "${mailbox}" ["Trash", "Junk"] {
  stop;
}

pipe :copy "chaffsift-learn" ["mail"];
