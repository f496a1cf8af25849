# IMAPSieve, run when a message is copied or moved into Junk
# (imapsieve_mailbox1_*): chaffsift learns it as junk. :copy leaves the
# message where the user put it; a failed training is logged and the move
# stands.

require ["vnd.dovecot.pipe", "copy"];

pipe :copy "chaffsift-learn" ["junk"];
