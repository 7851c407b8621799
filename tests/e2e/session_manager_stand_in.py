'''A stand-in of the desktop session manager's inhibitors for dbusmock.

Inhibit(app_id, toplevel_xid, reason, flags) and Uninhibit(cookie) as the
session manager offers them; an inhibitor ends with the connection that took
it, as the real one's do. ListInhibitors() answers "app_id reason flags" for
each inhibitor held, for the tests.
'''

import dbus

from dbusmock import mockobject

BUS_NAME = 'org.gnome.SessionManager'
MAIN_OBJ = '/org/gnome/SessionManager'
MAIN_IFACE = 'org.gnome.SessionManager'
SYSTEM_BUS = False


def load(mock, parameters):  # pylint: disable=unused-argument
    mockobject.session_inhibitors = {}
    mockobject.session_next_cookie = [1]

    def owner_changed(name, old_owner, new_owner):  # pylint: disable=unused-argument
        if new_owner:
            return
        for cookie in [c for c, held in mockobject.session_inhibitors.items() if held[0] == name]:
            del mockobject.session_inhibitors[cookie]

    mock.connection.add_signal_receiver(owner_changed, 'NameOwnerChanged', 'org.freedesktop.DBus',
                                        'org.freedesktop.DBus', '/org/freedesktop/DBus')


@dbus.service.method(MAIN_IFACE, in_signature='susu', out_signature='u', sender_keyword='sender')
def Inhibit(_, app_id, toplevel_xid, reason, flags, sender=None):  # pylint: disable=unused-argument
    cookie = mockobject.session_next_cookie[0]
    mockobject.session_next_cookie[0] += 1
    mockobject.session_inhibitors[cookie] = (str(sender), str(app_id), str(reason), int(flags))
    return dbus.UInt32(cookie)


@dbus.service.method(MAIN_IFACE, in_signature='u', out_signature='')
def Uninhibit(_, cookie):
    mockobject.session_inhibitors.pop(int(cookie), None)


@dbus.service.method(MAIN_IFACE, in_signature='', out_signature='as')
def ListInhibitors(_):
    return [f'{held[1]} {held[2]} {held[3]}' for held in mockobject.session_inhibitors.values()]
