// Placeholder until the object-state saving lands: the interface the object manager calls.
#pragma once

class DataStream;
class GameObject;

class ObjectDataSavingManager {
public:
    void OnObjectInnerDataChange(GameObject*, char**) {}
    void InitObjectInnerDataFromSaveFile(GameObject*) {}
    int GetObjectStatus(int) const { return 0; }
    void LoadFromFile(DataStream&) {}
    void SavingToFile(DataStream&) {}
};
