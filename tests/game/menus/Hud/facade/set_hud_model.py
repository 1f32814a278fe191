#!/usr/bin/env python3
"""The steps that make the in-game buttons follow the hero, as a table.

Every case of the hero's weapon status, ability mask, carried object, behaviour state type,
riding, horse sprint, and whether the bomb pick-up and attack buttons start active is run on a
model HUD whose buttons all start visible (and active, but for those two), each weapon button
with its own anims. One line a case: the inputs, then per button its visible and active flags,
then the anims (default, press) of the change-weapon, attack and block buttons.
"""
import itertools

BUTTONS = ["button_action", "button_attack", "button_pickUpBomb", "button_pushBox",
           "button_talkToNPC", "button_openTreasure", "button_rotateMirror", "button_defense",
           "button_block", "button_switchWeapon", "button_sword", "button_ironEagle",
           "button_ironFist", "button_ironChain", "target_cross"]
WEAPON_LOOKS = {"button_sword": (10, 11), "button_ironFist": (12, 13),
                "button_ironEagle": (14, 15), "button_ironChain": (16, 17)}
# Status -> (weapon button the change-weapon button looks like, attack anims).
BY_STATUS = {2: ("button_sword", (37, 38)), 4: ("button_ironFist", (41, 42)),
             8: ("button_ironEagle", (53, 54)), 16: ("button_ironChain", (55, 56))}


class Button:
    def __init__(self, name):
        self.visible = True
        self.active = True
        self.anims = WEAPON_LOOKS.get(name, (0, -1))


def run(status, mask, carried, state, horse, sprint, bomb_active, attack_active):
    hud = {name: Button(name) for name in BUTTONS}
    hud["button_pickUpBomb"].active = bomb_active
    hud["button_attack"].active = attack_active
    carrying = carried != -1

    def show(name, on=True):
        hud[name].visible = on

    def deactive_and_hide(name):
        hud[name].visible = False
        hud[name].active = False

    def hide_weapon_list():
        for name in ("button_sword", "button_ironEagle", "button_ironFist", "button_ironChain"):
            deactive_and_hide(name)

    def show_ac_de_weapon():
        if mask <= 2:
            return
        show("button_action")
        show("button_defense")
        if not carrying:
            show("button_switchWeapon")
        if status in (8, 16) or carrying:
            show("target_cross")

    def hide_ac_de_weapon():
        for name in ("button_action", "button_defense", "button_switchWeapon", "target_cross"):
            show(name, False)

    # 1
    hide_ac_de_weapon()
    # 2
    if not carrying:
        show("target_cross", False)
    else:
        show("button_switchWeapon", False)
        show_ac_de_weapon()
    if mask == 2:
        show("button_action")
    else:
        show_ac_de_weapon()
    # 3 (no iron or lightning chain exists)
    if state != -1:
        if state == 23:
            show("button_defense", False)
            show("target_cross", False)
        if state in (13, 14, 15):
            for name in ("button_action", "button_switchWeapon", "target_cross"):
                show(name, False)
            hide_weapon_list()
            show("button_defense", False)
    # 4
    if horse:
        show("button_switchWeapon", False)
        hide_weapon_list()
        if sprint and state == 12:
            show("button_defense")
            show("button_block")
            hud["button_block"].anims = (35, 36)
        else:
            show("button_defense", False)
    # 5
    if not carrying and status in (8, 16):
        show("button_defense", False)
    # 6
    if status in BY_STATUS:
        weapon, attack = BY_STATUS[status]
        hud["button_switchWeapon"].anims = hud[weapon].anims
        hud["button_attack"].anims = attack
    if carrying:
        for name in ("button_pickUpBomb", "button_pushBox", "button_openTreasure",
                     "button_rotateMirror", "button_talkToNPC"):
            if hud[name].active:
                deactive_and_hide(name)
                break
        if not hud["button_attack"].active:
            hud["button_attack"].active = True
            hud["button_attack"].visible = True
        hud["button_attack"].anims = (45, 46)
    # 7 (no target is ever in reach)
    if not horse:
        if status == 4:
            show("button_block", False)
        else:
            show("button_block")
            hud["button_block"].anims = (39, 40)
    return hud


def main():
    for case in itertools.product((1, 2, 4, 8, 16), (2, 3, 31), (-1, 7), (-1, 10, 12, 13, 23),
                                  (0, 1), (0, 1), (0, 1), (0, 1)):
        hud = run(*case)
        flags = " ".join("%d%d" % (hud[n].visible, hud[n].active) for n in BUTTONS)
        anims = " ".join("%d %d" % hud[n].anims
                         for n in ("button_switchWeapon", "button_attack", "button_block"))
        print(" ".join(str(v) for v in case) + " | " + flags + " | " + anims)


if __name__ == "__main__":
    main()
