"""Save in the session editor (velmora-directory --edit) writes only into the file it
opened: a file deleted while the editor is open is said, not made again with the one key
changed, and the whole session is saved as a new file; a key that another editor has
changed since is said, not overwritten, and Reload shows the file as the other editor
left it; a session saved as a new file from the directory is listed; and a call of
the dialer on the session's port stops no save."""

import harness
from test_directory import HOST, DirectoryTest, session

SESSION = harness.SESSION + """\
; my BBS, by hand
[Host]
Name=Old name
Phone=555-1234
[Login]
Expect0=login:
Respond0=guest
"""

NOT_SAVED = r"^Not saved$"


class EditorSave(DirectoryTest):
    """Driven by keys alone, as a user without a mouse does."""

    @staticmethod
    def rename_host(window, name):
        """The host's page (Ctrl+PgDown from the modem's), its name typed anew, and Enter
        for Save."""
        harness.press_key(window, "ctrl+Next")
        harness.press_key(window, "alt+h")
        harness.press_key(window, "ctrl+a")
        harness.type_text(window, name)
        harness.press_key(window, "Return")

    def test_a_file_deleted_meanwhile_is_said_and_saved_whole_as_a_new_file(self):
        path = self.write_file("host.ini", SESSION)
        process, window = self.edit(path)
        path.unlink()
        self.rename_host(window, "New name")
        box = self.wait_window(process, NOT_SAVED, visible=True)
        harness.screenshot("editor-save-file-gone.png", box)
        self.assertFalse(path.exists(), "nothing is made again under the name")
        # Save as a new file offers the old name, free again; Enter takes it.
        harness.press_key(box, "alt+n")
        chooser = self.wait_window(process, r"^Save the Session As$", visible=True)
        harness.press_key(chooser, "Return")
        self.assertEqual(self.wait_exit(process), 0)
        self.assertEqual(path.read_text(), SESSION.replace("Name=Old name", "Name=New name"))

    def test_a_key_another_editor_changed_is_said_and_reload_shows_it(self):
        path = self.write_file("host.ini", SESSION)
        first, first_window = self.edit(path)
        second, second_window = self.edit(path)
        self.rename_host(second_window, "Theirs")
        self.assertEqual(self.wait_exit(second), 0)
        theirs = SESSION.replace("Name=Old name", "Name=Theirs")
        self.assertEqual(path.read_text(), theirs)

        self.rename_host(first_window, "Mine")
        box = self.wait_window(first, NOT_SAVED, visible=True)
        harness.screenshot("editor-save-key-changed.png", box)
        self.assertEqual(path.read_text(), theirs, "the other editor's change stays")
        harness.press_key(box, "alt+r")
        self.wait_gone(first, NOT_SAVED)
        # The file as the other editor left it, and nothing typed since: Escape closes
        # without asking, and nothing is written.
        harness.press_key(first_window, "Escape")
        self.assertEqual(self.wait_exit(first), 0)
        self.assertEqual(path.read_text(), theirs)


    def test_a_session_saved_as_a_new_file_from_the_directory_is_listed(self):
        path = self.write_file("elsewhere/host.ini", SESSION)
        process, window, root = self.start_directory(path)
        self.wait_rows(root, "the file's row", lambda rows: [r[HOST] for r in rows] == ["Old name"])
        harness.press_key(window, "ctrl+e")
        editor = self.wait_window(process, r"^host\.ini — Edit session$", visible=True)
        path.unlink()
        self.rename_host(editor, "New name")
        box = self.wait_window(process, NOT_SAVED, visible=True)
        harness.press_key(box, "alt+n")
        chooser = self.wait_window(process, r"^Save the Session As$", visible=True)
        # The chooser opens beside the file it had: the name alone, as few keys as a user
        # types (a whole path typed into it under load can lose a key to its completer).
        copy = self.dir / "elsewhere/kept.ini"
        harness.press_key(chooser, "ctrl+a")
        harness.type_text(chooser, copy.name)
        harness.press_key(chooser, "Return")
        self.wait_gone(process, r"^host\.ini — Edit session$")
        self.assertEqual(copy.read_text(), SESSION.replace("Name=Old name", "Name=New name"))
        # The new file is listed, as a file of its own from outside the sessions folder.
        self.wait_rows(root, "the new file's row",
                       lambda rows: "New name" in [r[HOST] for r in rows])

    def test_save_goes_through_during_a_call_on_the_sessions_port(self):
        # The dialer's call stands on COM1 (its lock, flock and exclusive mode held): the
        # editor judges the file, so no false error stops the save.
        modem = self.start_modem(harness.DIAL_MODEM)
        path = self.write_file("host.ini", session("Old name"))
        dialer = self.start_dialer(path)
        status = self.wait_window(dialer, harness.STATUS_WINDOW)
        self.wait_event(modem, "online")
        process, window = self.edit(path)
        self.rename_host(window, "New name")
        self.assertEqual(self.wait_exit(process), 0, "no box stopped the save")
        self.assertIn("Name=New name\n", path.read_text())
        self.assertIsNone(dialer.poll(), "the call stands")
        self.quit(status)
        self.assertEqual(self.wait_exit(dialer), 0)

if __name__ == "__main__":
    harness.main()
